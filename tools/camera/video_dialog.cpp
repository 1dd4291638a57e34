/*
 * Builds the camera window's controls at fixed positions, fills the device list once at
 * construction, and wires the buttons and the capture's signals. Open passes the selected device
 * id to CCaptureVideo and shows a message only for the two failures that have one; Snapshot only
 * raises the capture's request, and the result returns through snapshotTaken into the preview's
 * note line. Frames reach the preview through frameArrived, which pulls the capture's latest
 * frame. The preview's rectangle is recomputed from the outer and inner window geometry on every
 * resize and again when the window is shown.
 */
#include "tools/camera/video_dialog.h"

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QPushButton>

#include "app/commands/language_text.h"
#include "app/prompts.h"
#include "tools/camera/camera_texts.h"
#include "tools/camera/preview_layout.h"
#include "tools/camera/video_preview.h"

namespace veltra {

namespace t = camera_texts;

namespace {

// 282 x 225 dialog units of the 8-point dialog font.
constexpr int kInitialWidth = 423;
constexpr int kInitialHeight = 366;

QString fromUtf8(const char* text) { return QString::fromUtf8(text); }

}  // namespace

CVideoDialog::CVideoDialog(Prompts& prompts, camera::SnapshotStore& store, Language language,
                           QWidget* parent)
    : QDialog(parent), prompts_(prompts), language_(language), capture_(store) {
    setObjectName(QStringLiteral("CVideoDialog"));
    setWindowTitle(fromUtf8(t::kTitle));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
    setModal(false);

    devices_ = new QComboBox(this);
    devices_->setObjectName(QStringLiteral("1047"));
    devices_->setGeometry(12, 10, 200, 26);
    open_ = new QPushButton(fromUtf8(t::kOpen), this);
    open_->setObjectName(QStringLiteral("1048"));
    open_->setGeometry(222, 10, 86, 26);
    // With auto-default off, Enter on a focused button is not taken as a click and reaches
    // keyPressEvent, which closes the window.
    open_->setAutoDefault(false);
    snapshot_ = new QPushButton(fromUtf8(t::kSnapshot), this);
    snapshot_->setObjectName(QStringLiteral("1049"));
    snapshot_->setGeometry(316, 10, 94, 26);
    snapshot_->setAutoDefault(false);
    preview_ = new VideoPreview(this);
    preview_->setObjectName(QStringLiteral("1050"));

    connect(open_, &QPushButton::clicked, this, &CVideoDialog::openDevice);
    connect(snapshot_, &QPushButton::clicked, this, &CVideoDialog::takeSnapshot);
    connect(&capture_, &CCaptureVideo::frameArrived, this,
            [this] { preview_->showFrame(capture_.latestFrame()); });
    connect(&capture_, &CCaptureVideo::snapshotTaken, this, &CVideoDialog::showSnapshotResult);
    connect(&capture_, &CCaptureVideo::runFailed, this, [this] {
        // The camera is released before the message, so hasCamera is already false while the
        // message is up.
        capture_.release();
        message(t::kGraphNotRunning);
    });

    fillDeviceList();
    resize(kInitialWidth, kInitialHeight);
    // Before the window is shown its frame and inner geometry can coincide, giving zero borders;
    // previewFrameRect keeps the result inside the client area, and showEvent places the preview
    // again.
    placePreview();
}

void CVideoDialog::fillDeviceList() {
    for (const QCameraDevice& device : CCaptureVideo::devices()) {
        devices_->addItem(device.description(), device.id());
    }
    // The first device is selected, or none when the list is empty; Open then passes an empty id.
    devices_->setCurrentIndex(devices_->count() > 0 ? 0 : -1);
    // The hint tells whether there is a device to pick.
    preview_->setHint(textIn(devices_->count() > 0 ? t::kPickDevice : t::kNoDevice, language_));
}

void CVideoDialog::openDevice() {
    const QByteArray id =
        devices_->currentIndex() >= 0 ? devices_->currentData().toByteArray() : QByteArray();
    switch (capture_.open(id)) {
        case CCaptureVideo::OpenStatus::Running:
        // Running and NotStarted show no message; a running camera shows itself through
        // frameArrived.
        case CCaptureVideo::OpenStatus::NotStarted: break;
        case CCaptureVideo::OpenStatus::NoInterfaces: message(t::kNoInterfaces); break;
        case CCaptureVideo::OpenStatus::MediaTypeRefused: message(t::kMediaTypeRefused); break;
    }
}

void CVideoDialog::takeSnapshot() { capture_.requestSnapshot(); }

void CVideoDialog::showSnapshotResult(const camera::SnapshotResult& result) {
    // The path is needed on both branches, since the failure text also names the file.
    const QString path = QString::fromStdString(result.path.string());
    if (result.saved()) {
        preview_->setNote(textIn(t::kSnapshotSaved, language_).arg(path), false);
    } else {
        // arg fills the path into the lowest marker and the error into the next; the error is
        // decoded as local 8-bit text.
        preview_->setNote(textIn(t::kSnapshotFailed, language_)
                              .arg(path, QString::fromLocal8Bit(result.error.c_str())),
                          true);
    }
}

void CVideoDialog::message(const char* text) {
    prompts_.message(this, fromUtf8(text), QApplication::applicationName(), Prompts::Icon::None);
}

void CVideoDialog::keyPressEvent(QKeyEvent* event) {
    // The hidden OK and Cancel: Enter and Esc close (hide) the window.
    switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter: accept(); return;
        case Qt::Key_Escape: reject(); return;
        default: QDialog::keyPressEvent(event);
    }
}

void CVideoDialog::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    placePreview();
}

void CVideoDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    placePreview();  // the window manager's frame is known now
}

void CVideoDialog::placePreview() {
    const QRect outer = frameGeometry();
    const QRect inner = geometry();
    // The outer rectangle in client coordinates. Example: a 423 x 366 client with 4-pixel borders
    // and a 24-pixel title bar gives -4, -28, 427, 370, so the preview lands at 16, 47 with size
    // 397 x 310; the limits are 399 and 311, so nothing is cut.
    const camera::WindowRectInClient window{outer.left() - inner.left(), outer.top() - inner.top(),
                                            width() + (outer.right() - inner.right()),
                                            height() + (outer.bottom() - inner.bottom())};
    const camera::PixelRect r = camera::previewFrameRect(window, width(), height());
    preview_->setGeometry(r.x, r.y, r.width, r.height);
}

}  // namespace veltra
