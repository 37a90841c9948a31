// A menu bar described by entries and kept in an HMENU. The first Apply
// builds it; later ones change it in place (captions, states, and the
// entries that appear or go, since Win32 menus have no hidden items), so a
// menu the user has open stays open when the window's state changes.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace tv::win {

struct MenuEntry {
    int id = 0;                 // command id (sub-menus have one too, to be found again)
    std::string caption;        // UTF-8, the access key marked with "&"
    std::string shortcut;       // shown after a tab, e.g. "Ctrl+V"
    bool separator = false;
    bool visible = true;
    bool enabled = true;
    bool checked = false;
    std::vector<MenuEntry> children;  // not empty: a sub-menu
    HMENU sub = nullptr;              // the sub-menu, once built (kept while hidden)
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
    // Makes the window's menu show the entries: built and put on the window
    // the first time, changed in place afterwards.
    void Apply(HWND window);
    HMENU Handle() const { return menu_; }

private:
    std::vector<MenuEntry> entries_;
    std::vector<MenuEntry> applied_;  // what the menu shows
    HMENU menu_ = nullptr;
};

}  // namespace tv::win
