#pragma once
// A dialog's controls found by their resource id, as a test drives them.

#include <QAbstractButton>
#include <QLineEdit>
#include <QString>
#include <QWidget>

namespace veltra::testing {

template <typename W>
W* control(QWidget& dialog, const char* id) {
    W* w = dialog.findChild<W*>(QString::fromLatin1(id));
    if (!w) qFatal("control %s missing", id);
    return w;
}

inline void click(QWidget& dialog, const char* id) {
    control<QAbstractButton>(dialog, id)->click();
}
inline void type(QWidget& dialog, const char* id, const QString& text) {
    control<QLineEdit>(dialog, id)->setText(text);
}

}  // namespace veltra::testing
