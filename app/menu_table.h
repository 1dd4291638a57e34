#pragma once
// The main window's menus, one table per language. Command identifiers are shared
// by both languages; the menu bar is rebuilt from the table of the language in
// force whenever the device parameters are applied.

#include <QString>
#include <vector>

#include "app/commands/command_ids.h"
#include "device/language.h"

namespace veltra {

// One entry: a command (id > 0), a separator (id 0, no children), or a popup
// (id 0 with children). Top-level entries are the menus of the bar.
struct MenuEntry {
    int id = 0;
    QString text;
    bool enabled = true;
    bool checkable = false;
    std::vector<MenuEntry> children;

    bool isSeparator() const { return id == 0 && text.isEmpty(); }
    bool isPopup() const { return id == 0 && !text.isEmpty(); }
};

const std::vector<MenuEntry>& menuBarTable(Language language);
// The context menu of the grid: Setting, a separator, One Key Setting.
const std::vector<MenuEntry>& contextMenuTable();

}  // namespace veltra
