#include "tools/camera/capture_video.h"

#include <QCamera>
#include <QCollator>
#include <QImage>
#include <QMediaDevices>
#include <QVideoSink>
#include <algorithm>
#include <deque>
#include <mutex>

#include "tools/camera/sample_grabber.h"

namespace veltra {

// What the streaming thread shares with the GUI thread. The handler holds
// lifeLock for a whole frame, so that closing waits for a frame in hand and
// no frame is handled after it; the queue is under queueLock alone, so the
// GUI thread never waits for a file being written.
struct CCaptureVideo::Relay {
    explicit Relay(camera::SnapshotStore& store) : grabber(store) {}

    std::mutex lifeLock;
    bool closed = false;  // guarded by lifeLock
    QObject* target = nullptr;
    camera::CSampleGrabberCB grabber;

    std::mutex queueLock;
    QVideoFrame latest;  // guarded by queueLock
    bool fresh = false;
    std::deque<camera::SnapshotResult> results;
    bool wakePending = false;

    // Streaming thread.
    void onFrame(const QVideoFrame& frame) {
        std::lock_guard life(lifeLock);
        if (closed) return;
        std::optional<camera::SnapshotResult> result;
        if (grabber.snapshotRequested() && frame.isValid()) {
            // The bitmap's layout: BGR, bottom row first, rows padded to four
            // bytes (as QImage pads its lines).
            const QImage image =
                frame.toImage().convertToFormat(QImage::Format_BGR888).mirrored(false, true);
            camera::FrameView view{image.width(), image.height(), {}};
            if (!image.isNull() &&
                static_cast<std::size_t>(image.bytesPerLine()) == camera::rowBytes(image.width())) {
                view.rows = {image.constBits(), static_cast<std::size_t>(image.sizeInBytes())};
            }
            result = grabber.BufferCB(view);
        }
        bool wake = false;
        {
            std::lock_guard queue(queueLock);
            latest = frame;
            fresh = true;
            if (result) results.push_back(std::move(*result));
            wake = !wakePending;
            wakePending = true;
        }
        if (wake) QMetaObject::invokeMethod(target, "drain", Qt::QueuedConnection);
    }
};

CCaptureVideo::CCaptureVideo(camera::SnapshotStore& store, QObject* parent)
    : QObject(parent), relay_(std::make_shared<Relay>(store)) {
    relay_->target = this;
    sink_ = new QVideoSink(this);
    session_.setVideoSink(sink_);
    // Direct: the handler runs on the thread that delivers the frame.
    connect(
        sink_, &QVideoSink::videoFrameChanged, sink_,
        [relay = relay_](const QVideoFrame& frame) { relay->onFrame(frame); },
        Qt::DirectConnection);
}

CCaptureVideo::~CCaptureVideo() {
    release();
    session_.setVideoSink(nullptr);
    disconnect(sink_, nullptr, sink_, nullptr);
    std::lock_guard life(relay_->lifeLock);
    relay_->closed = true;
}

QList<QCameraDevice> CCaptureVideo::devices() {
    QList<QCameraDevice> list = QMediaDevices::videoInputs();
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(list.begin(), list.end(), [&](const QCameraDevice& a, const QCameraDevice& b) {
        return collator.compare(a.description(), b.description()) < 0;
    });
    return list;
}

CCaptureVideo::OpenStatus CCaptureVideo::open(const QByteArray& deviceId) {
    release();
    if (deviceId.isEmpty()) return OpenStatus::NotStarted;
    const QList<QCameraDevice> listed = QMediaDevices::videoInputs();
    const auto device = std::find_if(listed.begin(), listed.end(),
                                     [&](const QCameraDevice& d) { return d.id() == deviceId; });
    // Gone since the list was filled: nothing to open.
    if (device == listed.end()) return OpenStatus::NotStarted;
    if (device->videoFormats().isEmpty()) return OpenStatus::MediaTypeRefused;

    camera_ = new QCamera(*device, this);
    if (camera_->error() != QCamera::NoError) {
        // The multimedia back end gave no camera.
        release();
        return OpenStatus::NoInterfaces;
    }
    connect(camera_, &QCamera::errorOccurred, this, [this](QCamera::Error error) {
        if (error != QCamera::NoError) emit runFailed();
    });
    session_.setCamera(camera_);
    camera_->start();
    return OpenStatus::Running;
}

void CCaptureVideo::release() {
    if (!camera_) return;
    camera_->stop();
    session_.setCamera(nullptr);
    delete camera_;
    camera_ = nullptr;
}

void CCaptureVideo::requestSnapshot() { relay_->grabber.requestSnapshot(); }

void CCaptureVideo::drain() {
    bool fresh = false;
    std::deque<camera::SnapshotResult> results;
    {
        std::lock_guard queue(relay_->queueLock);
        relay_->wakePending = false;
        fresh = relay_->fresh;
        relay_->fresh = false;
        if (fresh) latest_ = relay_->latest;
        results.swap(relay_->results);
    }
    for (const camera::SnapshotResult& result : results) emit snapshotTaken(result);
    if (fresh) emit frameArrived();
}

}  // namespace veltra
