/*
 * Implements Prompts twice. DialogPrompts shows real QMessageBox and QFileDialog windows.
 * UnattendedPrompts prints each message to standard error and treats it as closed at once, and it
 * keeps the base class's Cancel and empty-path answers. Modal calls use dialogs on the stack run
 * with exec. messageAsync instead creates a heap box that deletes itself when closed, and it
 * returns a closer guarded by a QPointer.
 */
#include "app/prompts.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <cstdio>

namespace veltra {

namespace {
QMessageBox::Icon toQt(Prompts::Icon icon) {
    switch (icon) {
        case Prompts::Icon::Information: return QMessageBox::Information;
        case Prompts::Icon::Warning: return QMessageBox::Warning;
        case Prompts::Icon::Critical: return QMessageBox::Critical;
        case Prompts::Icon::Question: return QMessageBox::Question;
        // None falls through to NoIcon, and so would any value outside the enum.
        case Prompts::Icon::None: break;
    }
    return QMessageBox::NoIcon;
}
}  // namespace

void DialogPrompts::message(QWidget* owner, const QString& text, const QString& caption,
                            Icon icon) {
    QMessageBox box(toQt(icon), caption, text, QMessageBox::Ok, owner);
    box.exec();
}

std::function<void()> DialogPrompts::messageAsync(QWidget* owner, const QString& text,
                                                  const QString& caption, Icon icon,
                                                  std::function<void()> closed) {
    auto* box = new QMessageBox(toQt(icon), caption, text, QMessageBox::Ok, owner);
    // Frees the heap box when it closes, so no other code owns or deletes it.
    box->setAttribute(Qt::WA_DeleteOnClose);
    // Window-modal and shown with open() rather than exec(): it blocks input to the owner's window
    // but starts no nested event loop, so messageAsync returns at once.
    box->setWindowModality(Qt::WindowModal);
    // The box is the context object, so this connection ends when the box is deleted.
    QObject::connect(box, &QMessageBox::finished, box, [closed] { closed(); });
    box->open();
    QPointer<QMessageBox> guard(box);
    return [guard] {
        // The QPointer becomes null once the box has deleted itself after the user closed it, so a
        // late call to the closer does nothing.
        if (!guard) return;
        // Disconnecting finished before closing keeps closed from running, as the interface
        // promises for this closer.
        QObject::disconnect(guard, &QMessageBox::finished, nullptr, nullptr);
        guard->close();
    };
}

Prompts::Answer DialogPrompts::question(QWidget* owner, const QString& text, const QString& caption,
                                        Icon icon) {
    QMessageBox box(toQt(icon), caption, text, QMessageBox::Ok | QMessageBox::Cancel, owner);
    box.setDefaultButton(QMessageBox::Ok);
    // Any result other than Ok counts as Cancel, including closing the box without pressing a
    // button.
    return box.exec() == QMessageBox::Ok ? Answer::Ok : Answer::Cancel;
}

QString DialogPrompts::openFileName(QWidget* owner, const QString& caption, const QString& filter) {
    return QFileDialog::getOpenFileName(owner, caption, QString(), filter);
}

QString DialogPrompts::saveFileName(QWidget* owner, const QString& caption, const QString& filter,
                                    const QString& suggested, const QString& defaultSuffix) {
    QFileDialog dialog(owner, caption, suggested, filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // The suffix is added before the dialog asks about overwriting, so the
    // question names the file that will really be replaced.
    dialog.setDefaultSuffix(defaultSuffix);
    // A rejected dialog or an empty selection gives an empty string, which the interface treats as
    // a cancel.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return dialog.selectedFiles().constFirst();
}

void UnattendedPrompts::message(QWidget*, const QString& text, const QString& caption, Icon) {
    // Prints one line per message: the caption in brackets, then the text.
    std::fprintf(stderr, "[%s] %s\n", qUtf8Printable(caption), qUtf8Printable(text));
}

std::function<void()> UnattendedPrompts::messageAsync(QWidget* owner, const QString& text,
                                                      const QString& caption, Icon icon,
                                                      std::function<void()> closed) {
    message(owner, text, caption, icon);
    // closed runs on a later pass of the event loop, not inside this call, so callers see the same
    // order as with a real box: messageAsync returns first.
    QTimer::singleShot(0, [closed] { closed(); });
    // Nothing is left open, so the returned closer does nothing.
    return [] {};
}

}  // namespace veltra
