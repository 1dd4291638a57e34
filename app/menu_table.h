#pragma once
// The main window's menus, one table per language. Command identifiers are shared
// by both languages; the menu bar is rebuilt from the table of the language in
// force whenever the device parameters are applied.

#include <QString>
#include <vector>

namespace veltra {

enum MenuCommand : int {
    ID_SAVE = 32798,
    ID_LOAD = 32800,
    ID_SAVE_OLD_FORMAT = 57603,
    ID_LOAD_OLD_FORMAT = 32790,
    ID_SETTING = 32773,
    ID_ENABLE_EXCESS = 32778,
    ID_CLEAR_EXCESS = 32782,
    ID_BUZZER_ENABLE = 32784,
    ID_BUZZER_INVERT = 32785,
    ID_LED_ENABLE = 32795,
    ID_LED_INVERT = 32796,
    ID_CAMERA = 32802,
    ID_DELAY_COUNTER = 32812,
    ID_EXPAND_SETTING = 32787,
    ID_CHINESE = 32807,
    ID_ENGLISH = 32808,
    ID_CHECK_UPDATES = 32776,
    ID_ABOUT = 32774,
    ID_COPYRIGHT = 32809,
    ID_CONTEXT_SETTING = 32789,
    ID_ONE_KEY_SETTING = 32811,
};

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

const std::vector<MenuEntry>& menuBarTable(bool english);
// The context menu of the grid: Setting, a separator, One Key Setting.
const std::vector<MenuEntry>& contextMenuTable();

}  // namespace veltra
