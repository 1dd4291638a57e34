#pragma once
// Every message box of the program goes through Prompts, so that tests can
// answer them and assert their exact texts.

#include <QString>
#include <functional>

class QWidget;

namespace veltra {

class Prompts {
public:
    enum class Icon { None, Information, Warning, Critical };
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
};

// QMessageBox.
class DialogPrompts final : public Prompts {
public:
    void message(QWidget* owner, const QString& text, const QString& caption, Icon icon) override;
    std::function<void()> messageAsync(QWidget* owner, const QString& text, const QString& caption,
                                       Icon icon, std::function<void()> closed) override;
};

// Closes every box at once as if the operator had read it; the texts go to
// standard error. For unattended demonstrations (--screenshot).
class UnattendedPrompts final : public Prompts {
public:
    void message(QWidget* owner, const QString& text, const QString& caption, Icon icon) override;
    std::function<void()> messageAsync(QWidget* owner, const QString& text, const QString& caption,
                                       Icon icon, std::function<void()> closed) override;
};

}  // namespace veltra
