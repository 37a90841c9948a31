#include "ui/win32/Menu.h"

#include <stdexcept>

#include "ui/win32/Win.h"

namespace tv::win {
namespace {

MenuEntry* FindIn(std::vector<MenuEntry>& entries, int id) {
    for (MenuEntry& entry : entries) {
        if (entry.id == id) return &entry;
        if (MenuEntry* found = FindIn(entry.children, id)) return found;
    }
    return nullptr;
}

void Build(HMENU menu, const std::vector<MenuEntry>& entries) {
    for (const MenuEntry& entry : entries) {
        if (!entry.visible) continue;
        if (entry.separator) {
            AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
            continue;
        }
        std::wstring caption = Wide(entry.caption);
        if (!entry.shortcut.empty()) caption += L"\t" + Wide(entry.shortcut);
        UINT flags = MF_STRING;
        if (!entry.enabled) flags |= MF_GRAYED;
        if (entry.checked) flags |= MF_CHECKED;
        if (!entry.children.empty()) {
            HMENU sub = CreatePopupMenu();
            Build(sub, entry.children);
            AppendMenuW(menu, flags | MF_POPUP, reinterpret_cast<UINT_PTR>(sub), caption.c_str());
        } else {
            AppendMenuW(menu, flags, static_cast<UINT_PTR>(entry.id), caption.c_str());
        }
    }
}

}  // namespace

MenuBar::~MenuBar() {
    // A menu still attached to a window is destroyed with it.
    if (menu_ && !IsMenu(menu_)) menu_ = nullptr;
}

MenuEntry& MenuBar::Entry(int id) {
    if (MenuEntry* found = FindIn(entries_, id)) return *found;
    throw std::logic_error("No menu entry " + std::to_string(id));
}

void MenuBar::Apply(HWND window) {
    HMENU menu = CreateMenu();
    Build(menu, entries_);
    HMENU old = menu_;
    SetMenu(window, menu);
    menu_ = menu;
    if (old) DestroyMenu(old);
    DrawMenuBar(window);
}

}  // namespace tv::win
