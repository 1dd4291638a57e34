#pragma once
// The capture of one camera window: the camera chosen by the operator, a
// video sink that receives every frame, and the snapshot grabber. Frames
// arrive on the camera's streaming thread (tests feed them through sink());
// what the window needs of them, the latest frame for the preview and the
// result of a snapshot, is handed to the GUI thread through a queue under a
// mutex and announced by the signals below, which are emitted on the GUI
// thread only.
//
// A camera is started only for a device that QMediaDevices lists at the time
// of Open: without one, GStreamer would feed a test pattern.

#include <QCameraDevice>
#include <QList>
#include <QMediaCaptureSession>
#include <QObject>
#include <QVideoFrame>
#include <memory>

#include "tools/camera/snapshot_store.h"

class QCamera;
class QVideoSink;

namespace veltra {

class CCaptureVideo : public QObject {
    Q_OBJECT

public:
    // How Open ended; each failure has its message (camera_texts.h), except
    // NotStarted, which is silent.
    enum class OpenStatus { Running, NotStarted, NoInterfaces, MediaTypeRefused };

    explicit CCaptureVideo(camera::SnapshotStore& store, QObject* parent = nullptr);
    // Stops the camera and waits for a frame still being handled.
    ~CCaptureVideo() override;

    // The capture devices, sorted by name as the device list shows them.
    static QList<QCameraDevice> devices();

    // Stops and releases a running camera, then starts the device of this id
    // when it is listed now.
    OpenStatus open(const QByteArray& deviceId);
    // Stops and releases the camera (the frames already handed over stay).
    void release();
    bool hasCamera() const { return camera_ != nullptr; }

    // The next frame is saved (GUI thread).
    void requestSnapshot();

    // Where frames arrive; the camera's session renders into it.
    QVideoSink* sink() const { return sink_; }
    // The latest frame handed over (GUI thread).
    QVideoFrame latestFrame() const { return latest_; }

signals:
    void frameArrived();
    void snapshotTaken(const camera::SnapshotResult& result);
    // The camera reported an error after it was started.
    void runFailed();

private:
    struct Relay;

    Q_INVOKABLE void drain();

    std::shared_ptr<Relay> relay_;
    QMediaCaptureSession session_;
    QVideoSink* sink_ = nullptr;
    QCamera* camera_ = nullptr;
    QVideoFrame latest_;
};

}  // namespace veltra
