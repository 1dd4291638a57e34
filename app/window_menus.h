#pragma once
// The main window's menus: the menu bar built from the table of the language
// in force (rebuilt whole when the language changes) and the grid's context
// menu. Every item's enabled state and check mark come from the command
// registry, asked again whenever a menu drops down; a chosen item goes back to
// the window, which runs it.
//
// GUI thread only.

#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <map>
#include <vector>

#include "app/commands/command_registry.h"
#include "device/language.h"

class QAction;
class QMainWindow;
class QMenu;
class QPoint;

namespace veltra {

class WindowMenus : public QObject {
    Q_OBJECT

public:
    // Runs a chosen command.
    using Choose = std::function<void(int id)>;

    // parameters gives the commands' states as of now; the bar's items run
    // through choose. The window outlives this (it is its parent).
    WindowMenus(QMainWindow& window, const CommandRegistry& commands,
                std::function<CommandParameters()> parameters, Choose choose);

    // Builds the menu bar anew in language, keeping its menus' enabled states.
    void build(Language language);
    void setTopMenusEnabled(bool enabled);
    // Enabled states and check marks of every item, from the registry.
    void updateStates();

    // Pops the context menu up at globalPos, its first item named settingText
    // (the table's text when empty); its items run through choose.
    void showContextMenu(const QPoint& globalPos, const QString& settingText, Choose choose);

    // The action of a command in the menu bar or the context menu, null when absent.
    QAction* action(int id) const;
    // Menu of the bar by position, null when absent.
    QMenu* topMenu(int index) const;
    // The context menu shown last (null when none was shown or it has closed).
    QMenu* contextMenu() const { return contextMenu_; }

private:
    QMainWindow& window_;
    const CommandRegistry& commands_;
    std::function<CommandParameters()> parameters_;
    Choose choose_;
    std::map<int, QAction*> actions_;
    std::vector<QMenu*> topMenus_;
    QPointer<QMenu> contextMenu_;
};

}  // namespace veltra
