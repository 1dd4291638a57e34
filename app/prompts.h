#pragma once
// Every message box and file chooser of the program goes through Prompts, so
// that tests can answer them and assert their exact texts. GUI thread only.

#include <QString>
#include <functional>

class QWidget;

namespace veltra {

class Prompts {
public:
    enum class Icon { None, Information, Warning, Critical, Question };
    enum class Answer { Ok, Cancel };
    virtual ~Prompts() = default;

    // Modal; returns once the user closed the box.
    virtual void message(QWidget* owner, const QString& text, const QString& caption,
                         Icon icon) = 0;
    // Not modal for the event loop: returns at once; closed runs on the GUI
    // thread when the user closes the box. Returns a function that closes the
    // box without running closed (a no-op once closed).
    virtual std::function<void()> messageAsync(QWidget* owner, const QString& text,
                                               const QString& caption, Icon icon,
                                               std::function<void()> closed) = 0;

    // Modal question with OK and Cancel; closing the box counts as Cancel. An
    // implementation that cannot ask answers Cancel.
    virtual Answer question(QWidget* owner, const QString& text, const QString& caption,
                            Icon icon) {
        (void)owner, (void)text, (void)caption, (void)icon;
        return Answer::Cancel;
    }
    // File choosers; filter as QFileDialog takes it ("INI files (*.ini)"). An
    // empty path means the operator cancelled (and is what an implementation
    // that cannot ask gives). The save chooser asks before it names an
    // existing file, and adds defaultSuffix ("ini", without the dot; empty:
    // none) to a name typed without one.
    virtual QString openFileName(QWidget* owner, const QString& caption, const QString& filter) {
        (void)owner, (void)caption, (void)filter;
        return {};
    }
    virtual QString saveFileName(QWidget* owner, const QString& caption, const QString& filter,
                                 const QString& suggested, const QString& defaultSuffix = {}) {
        (void)owner, (void)caption, (void)filter, (void)suggested, (void)defaultSuffix;
        return {};
    }
};

// QMessageBox and QFileDialog.
class DialogPrompts final : public Prompts {
public:
    void message(QWidget* owner, const QString& text, const QString& caption, Icon icon) override;
    std::function<void()> messageAsync(QWidget* owner, const QString& text, const QString& caption,
                                       Icon icon, std::function<void()> closed) override;
    Answer question(QWidget* owner, const QString& text, const QString& caption,
                    Icon icon) override;
    QString openFileName(QWidget* owner, const QString& caption, const QString& filter) override;
    QString saveFileName(QWidget* owner, const QString& caption, const QString& filter,
                         const QString& suggested, const QString& defaultSuffix = {}) override;
};

// Closes every box at once as if the operator had read it; the texts go to
// standard error. Questions are answered Cancel and no file is chosen, so an
// unattended run changes nothing. For unattended demonstrations (--screenshot).
class UnattendedPrompts final : public Prompts {
public:
    void message(QWidget* owner, const QString& text, const QString& caption, Icon icon) override;
    std::function<void()> messageAsync(QWidget* owner, const QString& text, const QString& caption,
                                       Icon icon, std::function<void()> closed) override;
};

}  // namespace veltra
