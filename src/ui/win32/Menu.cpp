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

std::wstring ItemText(const MenuEntry& entry) {
    std::wstring caption = Wide(entry.caption);
    if (!entry.shortcut.empty()) caption += L"\t" + Wide(entry.shortcut);
    return caption;
}

UINT ItemState(const MenuEntry& entry) {
    return (entry.enabled ? MFS_ENABLED : MFS_GRAYED) | (entry.checked ? MFS_CHECKED : MFS_UNCHECKED);
}

// Sub-menus are made once and filled below, whether their entry shows or not.
void MakeSubMenus(std::vector<MenuEntry>& entries) {
    for (MenuEntry& entry : entries)
        if (!entry.children.empty() && !entry.sub) {
            entry.sub = CreatePopupMenu();
            MakeSubMenus(entry.children);
        }
}

// Makes menu show entries, given what it shows now (before: nullptr when it
// is empty). Returns whether an entry of menu itself changed.
bool Sync(HMENU menu, std::vector<MenuEntry>& entries, const std::vector<MenuEntry>* before) {
    bool changed = false;
    UINT position = 0;  // of the entry among the shown ones
    for (std::size_t i = 0; i < entries.size(); ++i) {
        MenuEntry& entry = entries[i];
        const MenuEntry* was = before ? &(*before)[i] : nullptr;
        const bool shown = was && was->visible;
        if (!entry.children.empty()) Sync(entry.sub, entry.children, was ? &was->children : nullptr);
        if (!entry.visible) {
            if (shown) {
                // RemoveMenu keeps a sub-menu for when the entry shows again.
                RemoveMenu(menu, position, MF_BYPOSITION);
                changed = true;
            }
            continue;
        }
        std::wstring text = ItemText(entry);
        MENUITEMINFOW info{};
        info.cbSize = sizeof(info);
        if (!shown) {
            info.fMask = MIIM_ID | MIIM_FTYPE | MIIM_STATE | (entry.separator ? 0 : MIIM_STRING) |
                         (entry.sub ? MIIM_SUBMENU : 0);
            info.fType = entry.separator ? MFT_SEPARATOR : MFT_STRING;
            info.fState = ItemState(entry);
            info.wID = static_cast<UINT>(entry.id);
            info.hSubMenu = entry.sub;
            info.dwTypeData = text.data();
            InsertMenuItemW(menu, position, TRUE, &info);
            changed = true;
        } else if (!entry.separator && (was->caption != entry.caption || was->shortcut != entry.shortcut ||
                                        was->enabled != entry.enabled || was->checked != entry.checked)) {
            info.fMask = MIIM_STRING | MIIM_STATE;
            info.fState = ItemState(entry);
            info.dwTypeData = text.data();
            SetMenuItemInfoW(menu, position, TRUE, &info);
            changed = true;
        }
        ++position;
    }
    return changed;
}

void DestroyDetached(std::vector<MenuEntry>& entries) {
    for (MenuEntry& entry : entries) {
        DestroyDetached(entry.children);
        // A sub-menu of a hidden entry belongs to no menu: destroyed here.
        if (entry.sub && !entry.visible && IsMenu(entry.sub)) DestroyMenu(entry.sub);
    }
}

}  // namespace

MenuBar::~MenuBar() {
    // A menu attached to a window is destroyed with it, its shown sub-menus too.
    DestroyDetached(applied_);
}

MenuEntry& MenuBar::Entry(int id) {
    if (MenuEntry* found = FindIn(entries_, id)) return *found;
    throw std::logic_error("No menu entry " + std::to_string(id));
}

void MenuBar::Apply(HWND window) {
    MakeSubMenus(entries_);
    const bool first = !menu_;
    if (first) menu_ = CreateMenu();
    const bool barChanged = Sync(menu_, entries_, first ? nullptr : &applied_);
    applied_ = entries_;
    if (first)
        SetMenu(window, menu_);
    else if (barChanged)
        DrawMenuBar(window);
}

}  // namespace tv::win
