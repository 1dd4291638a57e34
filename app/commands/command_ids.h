#pragma once
// Command identifiers of the menus and the context menu, shared by both
// languages' menus and by the command registry.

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
    // The short about box of the window's system menu, offered by the Help menu
    // too (X11 windows have no system menu).
    ID_ABOUT_BOX = 16,
    ID_CONTEXT_SETTING = 32789,
    ID_ONE_KEY_SETTING = 32811,
    // Test records (Edit menu)
    ID_RECORD_TESTS = 32950,
    ID_RESET_COUNTERS = 32951,
};

}  // namespace veltra
