/*
 * Shows the certificate picture at its fixed artwork size above two centred buttons, on the shared
 * tiled background, in a window with no frame. OK accepts the dialog and the other button rejects
 * it. paintEvent adds the border that a window frame would otherwise give.
 */
#include "tools/about/copyright_dlg.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include "dialogs/dialog_background.h"
#include "tools/about/about_artwork.h"
#include "tools/about/about_texts.h"

namespace veltra {

CCopyrightDlg::CCopyrightDlg(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint) {
    setObjectName(QStringLiteral("CCopyrightDlg"));
    applyTiledBackground(*this);

    auto* picture = new QLabel(this);
    picture->setObjectName(QStringLiteral("picture"));
    picture->setPixmap(QPixmap::fromImage(about::certificatePicture()));
    // Fixed to the artwork constants so that the layout never scales or crops the picture.
    picture->setFixedSize(about::kCertificateWidth, about::kCertificateHeight);

    auto* ok = new QPushButton(QString::fromUtf8(about_texts::kCertificateOk), this);
    ok->setObjectName(QStringLiteral("1"));
    ok->setDefault(true);
    auto* cancel = new QPushButton(QString::fromUtf8(about_texts::kCertificateCancel), this);
    cancel->setObjectName(QStringLiteral("2"));
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    // The stretches on both sides keep the pair of buttons centred under the picture.
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    buttons->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->addWidget(picture, 0, Qt::AlignHCenter);
    layout->addLayout(buttons);
}

void CCopyrightDlg::paintEvent(QPaintEvent* event) {
    QDialog::paintEvent(event);
    // No title bar: a thin frame tells the window from what lies beneath.
    QPainter painter(this);
    painter.setPen(QColor(120, 130, 145));
    // Shrunk by one pixel so that the right and bottom edges drawn by the one-pixel pen fall
    // inside the widget.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

}  // namespace veltra
