#pragma once
// The camera window: a device list sorted by name, Open, Snapshot, and the
// preview frame that follows the window's size. Modeless; closing it (close
// box, Enter, Esc) only hides it and its camera keeps running. The camera
// stops when the window object is destroyed, with its owner at the latest.
// GUI thread only.

#include <QDialog>

#include "device/language.h"
#include "tools/camera/capture_video.h"

class QComboBox;
class QPushButton;

namespace veltra {

class Prompts;
class VideoPreview;

class CVideoDialog : public QDialog {
    Q_OBJECT

public:
    // store: where the snapshots of every camera window go, numbered alike.
    CVideoDialog(Prompts& prompts, camera::SnapshotStore& store, Language language,
                 QWidget* parent = nullptr);

    CCaptureVideo& capture() { return capture_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void fillDeviceList();
    void openDevice();
    void takeSnapshot();
    void placePreview();
    void showSnapshotResult(const camera::SnapshotResult& result);
    void message(const char* text);

    Prompts& prompts_;
    Language language_;
    CCaptureVideo capture_;
    QComboBox* devices_ = nullptr;
    QPushButton* open_ = nullptr;
    QPushButton* snapshot_ = nullptr;
    VideoPreview* preview_ = nullptr;
};

}  // namespace veltra
