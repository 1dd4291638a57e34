/*
 * Builds the main window's menu bar from the table for a language and keeps each command action in
 * actions_, keyed by id. Every top menu and submenu calls updateStates when it drops down, so
 * enabled states and check marks come from the registry each time. Bar items report through
 * choose_. The context menu is made anew on each show, deletes itself on close, and reports
 * through the choose it was given; contextMenu_ is a guarded pointer, so it reads null once that
 * menu is gone.
 */
#include "app/window_menus.h"

#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>

#include "app/menu_table.h"

namespace veltra {

// Parented to the window, so this object goes when the window does.
WindowMenus::WindowMenus(QMainWindow& window, const CommandRegistry& commands,
                         std::function<CommandParameters()> parameters, Choose choose)
    : QObject(&window),
      window_(window),
      commands_(commands),
      parameters_(std::move(parameters)),
      choose_(std::move(choose)) {}

void WindowMenus::build(Language language) {
    std::vector<bool> enabled;
    // Enabled states are saved by position and put back by index after the rebuild. Saved [true,
    // false, true] applied to four new menus sets the first three and leaves the fourth as
    // created.
    for (QMenu* menu : topMenus_) enabled.push_back(menu->menuAction()->isEnabled());
    // clear() only takes the menus' actions off the bar; the menus (and their
    // submenus, their children) are the bar's children until deleted. Later:
    // a command of an old menu may still be on the stack.
    for (QMenu* menu : topMenus_) menu->deleteLater();
    QMenuBar* bar = window_.menuBar();
    bar->clear();
    actions_.clear();
    topMenus_.clear();

    // A std::function is used so the lambda can call itself for nested popups.
    std::function<void(QMenu*, const std::vector<MenuEntry>&)> fill =
        [&](QMenu* menu, const std::vector<MenuEntry>& entries) {
            for (const MenuEntry& entry : entries) {
                if (entry.isSeparator()) {
                    menu->addSeparator();
                } else if (entry.isPopup()) {
                    QMenu* sub = menu->addMenu(entry.text);
                    connect(sub, &QMenu::aboutToShow, this, &WindowMenus::updateStates);
                    fill(sub, entry.children);
                } else {
                    QAction* act = menu->addAction(entry.text);
                    act->setEnabled(entry.enabled);
                    act->setCheckable(entry.checkable);
                    const int id = entry.id;
                    connect(act, &QAction::triggered, this, [this, id] { choose_(id); });
                    // If an id appears twice in the table, the later action replaces the earlier
                    // one here.
                    actions_[id] = act;
                }
            }
        };
    for (const MenuEntry& top : menuBarTable(language)) {
        QMenu* menu = bar->addMenu(top.text);
        connect(menu, &QMenu::aboutToShow, this, &WindowMenus::updateStates);
        fill(menu, top.children);
        topMenus_.push_back(menu);
    }
    for (std::size_t i = 0; i < enabled.size() && i < topMenus_.size(); ++i) {
        topMenus_[i]->menuAction()->setEnabled(enabled[i]);
    }
    updateStates();
}

void WindowMenus::setTopMenusEnabled(bool enabled) {
    for (QMenu* menu : topMenus_) menu->menuAction()->setEnabled(enabled);
}

void WindowMenus::updateStates() {
    const CommandParameters p = parameters_();
    auto update = [&](QAction* act, int id) {
        // An empty optional from the registry leaves the action's current state as it is.
        if (const std::optional<bool> on = commands_.enabled(id, p)) act->setEnabled(*on);
        if (const std::optional<bool> on = commands_.checked(id, p)) act->setChecked(*on);
    };
    for (const auto& [id, act] : actions_) update(act, id);
    if (contextMenu_) {
        for (QAction* act : contextMenu_->actions()) {
            // Separators carry no data and read as 0, so only actions with a positive id are asked
            // about.
            if (const int id = act->data().toInt(); id > 0) update(act, id);
        }
    }
}

void WindowMenus::showContextMenu(const QPoint& globalPos, const QString& settingText,
                                  Choose choose) {
    auto* menu = new QMenu(&window_);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    for (const MenuEntry& entry : contextMenuTable()) {
        if (entry.isSeparator()) {
            menu->addSeparator();
            continue;
        }
        QAction* act = menu->addAction(entry.text);
        act->setData(entry.id);
        const int id = entry.id;
        connect(act, &QAction::triggered, this, [choose, id] { choose(id); });
    }
    // Replaces the text of the first action in the table with the caller's text.
    if (!settingText.isEmpty()) menu->actions().front()->setText(settingText);
    // Stored before updateStates so the new menu's items get their states before it pops up.
    contextMenu_ = menu;
    updateStates();
    menu->popup(globalPos);
}

QAction* WindowMenus::action(int id) const {
    // The menu bar is searched first, then the last context menu, by a linear scan of its data
    // ids.
    const auto it = actions_.find(id);
    if (it != actions_.end()) return it->second;
    if (contextMenu_) {
        for (QAction* act : contextMenu_->actions()) {
            if (act->data().toInt() == id) return act;
        }
    }
    return nullptr;
}

QMenu* WindowMenus::topMenu(int index) const {
    return index >= 0 && index < static_cast<int>(topMenus_.size()) ? topMenus_[index] : nullptr;
}

}  // namespace veltra
