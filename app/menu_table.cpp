/*
 * Builds the main window's menu tables, one menu bar per language plus one context menu, and hands
 * out references to them. The helpers item, separator and popup produce MenuEntry values in the
 * encoding the header defines: a command has a positive id, a separator has id 0 and empty text,
 * and a popup has id 0, some text and children. menuBarTable builds both language tables on its
 * first call and keeps them in function-local statics, so every later call returns the same
 * vectors. The context menu has a single table with English texts.
 */
#include "app/menu_table.h"

namespace veltra {

namespace {

// Children stay empty, so a command entry is never taken for a popup. Passing enabled as false
// greys out the entry in the table, as is done for the two old-format file commands.
MenuEntry item(int id, const char* text, bool enabled = true, bool checkable = false) {
    return {id, QString::fromUtf8(text), enabled, checkable, {}};
}
// A value-initialised entry has id 0 and empty text, which is exactly what isSeparator tests for.
MenuEntry separator() { return {}; }
MenuEntry popup(const char* text, std::vector<MenuEntry> children) {
    return {0, QString::fromUtf8(text), true, false, std::move(children)};
}

std::vector<MenuEntry> buildMenuBar(Language language) {
    // t picks the English or the Chinese text for the language being built, so both tables share
    // one layout and the same command ids.
    auto t = [language](const char* english, const char* chinese) {
        return Bilingual{english, chinese}.in(language).data();
    };
    // The four top-level popups come in this order: File, Edit, Expand board and Help. The
    // Language items keep their English texts in both tables.
    return {
        popup(t("&File", "文件(&F)"),
              {item(ID_SAVE, t("&Save", "保存(&S)")), item(ID_LOAD, t("&Load", "载入(&L)")),
               separator(),
               item(ID_SAVE_OLD_FORMAT, t("&Save as old format", "保存为旧格式(&O)"), false),
               item(ID_LOAD_OLD_FORMAT, t("&Load form old version", "从旧格式载入(&F)"), false)}),
        popup(
            t("&Edit", "编辑(&E)"),
            {item(ID_SETTING, t("&Setting", "设置(&S)")), separator(),
             item(ID_ENABLE_EXCESS, t("&Enable excess indication", "使能超量指示(&E)"), true, true),
             item(ID_CLEAR_EXCESS, t("&Clear excess indication", "清除超量指示(&C)")), separator(),
             popup(t("&Buzzer", "蜂鸣器(&B)"),
                   {item(ID_BUZZER_ENABLE, t("&Enable", "使能(&E)"), true, true),
                    item(ID_BUZZER_INVERT, t("&Invert", "反转(&I)"), true, true)}),
             popup(t("&Indicator LED", "指示灯(&I)"),
                   {item(ID_LED_ENABLE, t("&Enable", "使能(&E)"), true, true),
                    item(ID_LED_INVERT, t("Invert", "反转(&I)"), true, true)}),
             separator(), item(ID_CAMERA, t("C&amera", "摄像头(&a)")), separator(),
             item(ID_DELAY_COUNTER, t(" &DelayCounter", "延时计数器(&D)")), separator(),
             item(ID_RECORD_TESTS, t("&Record tests", "记录测试(&R)"), true, true),
             item(ID_RESET_COUNTERS, t("Reset c&ounters", "计数清零(&O)"))}),
        popup(t("E&xpand board", "扩展板(&X)"),
              {item(ID_EXPAND_SETTING, t("&Setting", "设置(&S)"))}),
        popup(t("&Help", "帮助(&H)"),
              {popup(t("&Language", "语言(&L)"), {item(ID_CHINESE, "&Chinese", true, true),
                                                  item(ID_ENGLISH, "&English", true, true)}),
               separator(), item(ID_CHECK_UPDATES, t("&Check updates", "检查更新(&C)")),
               item(ID_ABOUT, t("&About", "关于(&A)")),
               item(ID_ABOUT_BOX,
                    t("About &VeltraconductPlusDlg...", "关于 VeltraconductPlusDlg(&V)...")),
               item(ID_COPYRIGHT, t("&Copyright", "软件著作权证书(&O)"))}),
    };
}

// The context menu is built only once and in English, unlike the menu bar.
std::vector<MenuEntry> buildContextMenu() {
    // The first item's text is replaced before every showing.
    return {item(ID_CONTEXT_SETTING, "&Setting"), separator(),
            item(ID_ONE_KEY_SETTING, "&One Key Setting")};
}

}  // namespace

const std::vector<MenuEntry>& menuBarTable(Language language) {
    // Both tables are built on the first call, whichever language is asked for. They live until
    // the program exits, so the returned references stay valid.
    static const std::vector<MenuEntry> en = buildMenuBar(Language::English);
    static const std::vector<MenuEntry> zh = buildMenuBar(Language::Chinese);
    // Any language value other than English gets the Chinese table.
    return language == Language::English ? en : zh;
}

const std::vector<MenuEntry>& contextMenuTable() {
    static const std::vector<MenuEntry> menu = buildContextMenu();
    return menu;
}

}  // namespace veltra
