/*
 * Builds the short about box in its constructor: the icon, one line of text and OK sit in a single
 * row, with the text taking the spare width. OK accepts the dialog, so exec() returns Accepted.
 */
#include "tools/about/about_dlg.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "tools/about/about_artwork.h"
#include "tools/about/about_texts.h"

namespace veltra {

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("CAboutDlg"));
    setWindowTitle(QString::fromUtf8(about_texts::kShortTitle));
    auto* icon = new QLabel(this);
    const QIcon windowIcon = QApplication::windowIcon();
    // An application without a window icon gets the drawn program mark instead, at the same
    // 40-pixel size.
    icon->setPixmap(windowIcon.isNull() ? about::programMark(40) : windowIcon.pixmap(40, 40));
    auto* text = new QLabel(QString::fromUtf8(about_texts::kShortText), this);
    text->setObjectName(QStringLiteral("text"));
    auto* ok = new QPushButton(QString::fromUtf8(about_texts::kShortOk), this);
    ok->setObjectName(QStringLiteral("1"));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 14, 16, 14);
    layout->setSpacing(14);
    layout->addWidget(icon, 0, Qt::AlignTop);
    layout->addWidget(text, 1, Qt::AlignVCenter);
    layout->addWidget(ok, 0, Qt::AlignTop);
    // 234 x 62 dialog units.
    resize(qMax(351, sizeHint().width()), 101);
}

}  // namespace veltra
