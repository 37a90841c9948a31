// A menu bar described by entries and built into an HMENU: Win32 menus have
// no hidden items, so a change of visibility rebuilds the bar from the
// entries (a few dozen items, at language changes and startup only).
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace tv::win {

struct MenuEntry {
    int id = 0;                 // command id (sub-menus have one too, to be found again)
    std::string caption;        // UTF-8
    std::string shortcut;       // shown after a tab, e.g. "Ctrl+V"
    bool separator = false;
    bool visible = true;
    bool enabled = true;
    bool checked = false;
    std::vector<MenuEntry> children;  // not empty: a sub-menu
};

class MenuBar {
public:
    MenuBar() = default;
    MenuBar(const MenuBar&) = delete;
    MenuBar& operator=(const MenuBar&) = delete;
    ~MenuBar();

    std::vector<MenuEntry>& Entries() { return entries_; }
    // The entry with this id anywhere in the tree; raises when missing.
    MenuEntry& Entry(int id);
    // Builds the bar and puts it on window, replacing the previous one.
    void Apply(HWND window);
    HMENU Handle() const { return menu_; }

private:
    std::vector<MenuEntry> entries_;
    HMENU menu_ = nullptr;
};

}  // namespace tv::win
