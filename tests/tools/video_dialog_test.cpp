// The camera window without a camera (these machines have none): nothing is
// listed and Open starts nothing; snapshots of frames fed through the video
// sink from another thread, as the camera's streaming thread delivers them.

#include "tools/camera/video_dialog.h"

#include <QComboBox>
#include <QDir>
#include <QMediaDevices>
#include <QPushButton>
#include <QTemporaryDir>
#include <QVideoFrame>
#include <QVideoFrameFormat>
#include <QVideoSink>
#include <QtTest>
#include <cstring>
#include <fstream>
#include <iterator>
#include <thread>

#include "tests/support/recording_prompts.h"
#include "tools/camera/camera_texts.h"
#include "tools/camera/video_preview.h"

using namespace veltra;

// Lets the data table and QFETCH carry Language values.
Q_DECLARE_METATYPE(veltra::Language)

namespace {

// A frame whose pixel (x, y) is blue x, green y, red x + y + seed.
QVideoFrame syntheticFrame(int width, int height, int seed = 0) {
    // Four bytes a pixel, in the order blue, green, red, unused.
    QVideoFrame frame(QVideoFrameFormat(QSize(width, height), QVideoFrameFormat::Format_BGRX8888));
    frame.map(QVideoFrame::WriteOnly);
    for (int y = 0; y < height; ++y) {
        // Rows are addressed through bytesPerLine, which may be wider than four times the width.
        uchar* line = frame.bits(0) + y * frame.bytesPerLine(0);
        for (int x = 0; x < width; ++x) {
            line[4 * x + 0] = static_cast<uchar>(x);
            line[4 * x + 1] = static_cast<uchar>(y);
            // The cast wraps sums over 255, as the char casts in expectedBitmap do.
            line[4 * x + 2] = static_cast<uchar>(x + y + seed);
            line[4 * x + 3] = 0xFF;
        }
    }
    frame.unmap();
    return frame;
}

// The bitmap the frame must give: header, then BGR rows bottom up, padded.
std::vector<char> expectedBitmap(int width, int height, int seed = 0) {
    // 24-bit bitmap rows are padded to a multiple of four bytes: width 6 gives 18 bytes, padded to
    // 20; width 5 gives 15, padded to 16.
    const int row = (width * 3 + 3) / 4 * 4;
    // 54 bytes of headers: the 14-byte file header and the 40-byte info header.
    const std::uint32_t size = 54 + static_cast<std::uint32_t>(row * height);
    std::vector<char> file(size, 0);
    auto put32 = [&](int at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) file[at + i] = static_cast<char>(v >> (8 * i));
    };
    file[0] = 'B';
    file[1] = 'M';
    // BMP header fields: total size at 2, pixel offset at 10, info header size at 14, width and
    // height at 18 and 22, one plane at 26 and 24 bits a pixel at 28; everything else stays zero.
    put32(2, size);
    put32(10, 54);
    put32(14, 40);
    put32(18, static_cast<std::uint32_t>(width));
    put32(22, static_cast<std::uint32_t>(height));
    file[26] = 1;
    file[28] = 24;
    for (int r = 0; r < height; ++r) {
        // A positive height stores rows bottom up, so file row 0 holds the frame's last row.
        const int y = height - 1 - r;
        for (int x = 0; x < width; ++x) {
            char* px = file.data() + 54 + r * row + 3 * x;
            px[0] = static_cast<char>(x);
            px[1] = static_cast<char>(y);
            px[2] = static_cast<char>(x + y + seed);
        }
    }
    return file;
}

std::vector<char> readFile(const QString& path) {
    std::ifstream in(path.toStdString(), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// As the camera delivers it: on a thread of its own.
void deliver(CCaptureVideo& capture, const QVideoFrame& frame) {
    // The thread is joined before returning, so the frame has reached the sink; what the dialog
    // does with it may follow later on the GUI thread, which is why the tests poll with QTRY_.
    std::thread streaming([&] { capture.sink()->setVideoFrame(frame); });
    streaming.join();
}

void saveShot(QWidget& widget, const char* name) {
    const QString folder = qEnvironmentVariable("VELTRA_SHOTS_DIR");
    // Pictures are taken only when VELTRA_SHOTS_DIR is set.
    if (folder.isEmpty()) return;
    QDir().mkpath(folder);
    widget.grab().save(QDir(folder).filePath(QString::fromLatin1(name)));
}

}  // namespace

class VideoDialogTest : public QObject {
    Q_OBJECT

private slots:
    void init() {
        // A fresh folder and store for each test; the store's snapshot folder is not created
        // before a snapshot is written.
        folder_ = std::make_unique<QTemporaryDir>();
        store_ = std::make_unique<camera::SnapshotStore>(std::filesystem::path(
            folder_->filePath(QStringLiteral("veltraconduct")).toStdString()));
    }

    void noDeviceIsListedAndOpenStartsNothing_data() {
        QTest::addColumn<Language>("language");
        QTest::addColumn<QString>("hint");
        QTest::newRow("English") << Language::English
                                 << QStringLiteral("No video capture device found");
        QTest::newRow("Chinese") << Language::Chinese << QString::fromUtf8("未找到视频采集设备");
    }
    void noDeviceIsListedAndOpenStartsNothing() {
        // Needs a machine with no video input at all.
        if (!QMediaDevices::videoInputs().isEmpty()) QSKIP("this machine has a camera");
        QFETCH(Language, language);
        QFETCH(QString, hint);
        CVideoDialog dialog(prompts_, *store_, language);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        auto* list = dialog.findChild<QComboBox*>(QStringLiteral("1047"));
        // With no device the list is empty and nothing is selected.
        QCOMPARE(list->count(), 0);
        QCOMPARE(list->currentIndex(), -1);
        dialog.findChild<QPushButton*>(QStringLiteral("1048"))->click();
        // Clicking "1048" with nothing listed starts no camera and shows no prompt.
        QVERIFY(!dialog.capture().hasCamera());
        QVERIFY(prompts_.shown.empty());
        QCOMPARE(dialog.findChild<VideoPreview*>(QStringLiteral("1050"))->hint(), hint);
        saveShot(dialog, language == Language::English ? "camera_no_device_en.png"
                                                       : "camera_no_device_zh.png");
    }

    void twoPressesBeforeAFrameGiveOneFile() {
        CVideoDialog dialog(prompts_, *store_, Language::English);
        dialog.show();
        auto* snapshot = dialog.findChild<QPushButton*>(QStringLiteral("1049"));
        snapshot->click();
        snapshot->click();
        // The first frame answers both earlier presses with one file; the second frame, seeded 50,
        // is saved nowhere.
        deliver(dialog.capture(), syntheticFrame(6, 3));
        deliver(dialog.capture(), syntheticFrame(6, 3, 50));

        const QString saved = folder_->filePath(QStringLiteral("veltraconduct/grab0.bmp"));
        auto* preview = dialog.findChild<VideoPreview*>(QStringLiteral("1050"));
        QTRY_COMPARE(preview->note(), QStringLiteral("Snapshot saved: ") + saved);
        QCOMPARE(QDir(folder_->filePath(QStringLiteral("veltraconduct")))
                     .entryList(QDir::Files | QDir::Hidden),
                 QStringList{QStringLiteral("grab0.bmp")});
        QVERIFY(readFile(saved) == expectedBitmap(6, 3));
        saveShot(dialog, "camera_snapshot_saved.png");
        // The two presses used up a single number.
        QCOMPARE(store_->nextNumber(), 1);

        // The next press takes the next frame under the next number.
        snapshot->click();
        deliver(dialog.capture(), syntheticFrame(5, 2, 9));
        const QString next = folder_->filePath(QStringLiteral("veltraconduct/grab1.bmp"));
        QTRY_COMPARE(preview->note(), QStringLiteral("Snapshot saved: ") + next);
        QVERIFY(readFile(next) == expectedBitmap(5, 2, 9));
    }

    void aFrameWithoutAPressSavesNothing() {
        CVideoDialog dialog(prompts_, *store_, Language::English);
        // The frame reaches latestFrame, yet without a press the snapshot folder is never created
        // and no number is used.
        deliver(dialog.capture(), syntheticFrame(4, 4));
        QTRY_VERIFY(dialog.capture().latestFrame().isValid());
        QVERIFY(!QDir(folder_->filePath(QStringLiteral("veltraconduct"))).exists());
        QCOMPARE(store_->nextNumber(), 0);
    }

    void aSnapshotThatCannotBeWrittenIsReported() {
        // A file where the snapshot folder should be.
        const QString blocked = folder_->filePath(QStringLiteral("blocked"));
        QFile file(blocked);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        // The store's folder path is a regular file, so writing grab0.bmp under it fails.
        camera::SnapshotStore store(std::filesystem::path(blocked.toStdString()));
        CVideoDialog dialog(prompts_, store, Language::Chinese);
        dialog.findChild<QPushButton*>(QStringLiteral("1049"))->click();
        deliver(dialog.capture(), syntheticFrame(4, 4));
        auto* preview = dialog.findChild<VideoPreview*>(QStringLiteral("1050"));
        const QString prefix =
            QString::fromUtf8("快照无法保存到 ") + blocked + QStringLiteral("/grab0.bmp：");
        // The note names the full path and, after the colon, the reason; the failure shows only in
        // the note, never as a prompt.
        QTRY_VERIFY2(preview->note().startsWith(prefix), qPrintable(preview->note()));
        QVERIFY(preview->note().size() > prefix.size());  // and why
        QVERIFY(prompts_.shown.empty());
    }

    void framesReachThePreview() {
        CVideoDialog dialog(prompts_, *store_, Language::English);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        auto* preview = dialog.findChild<VideoPreview*>(QStringLiteral("1050"));
        QVideoFrame frame(QVideoFrameFormat(QSize(8, 6), QVideoFrameFormat::Format_BGRX8888));
        frame.map(QVideoFrame::WriteOnly);
        for (int i = 0; i < frame.mappedBytes(0); i += 4) {
            std::memcpy(frame.bits(0) + i, "\x10\xC0\x20\xFF", 4);  // green
        }
        frame.unmap();
        deliver(dialog.capture(), frame);
        QTRY_VERIFY(dialog.capture().latestFrame().isValid());
        const QImage shown = preview->grab().toImage();
        // The bytes are in BGRX order, so 0x10 blue, 0xC0 green and 0x20 red come back as the RGB
        // colour (0x20, 0xC0, 0x10) at the preview's centre.
        QCOMPARE(QColor(shown.pixel(shown.width() / 2, shown.height() / 2)),
                 QColor(0x20, 0xC0, 0x10));
    }

    void closingOnlyHides() {
        auto* dialog = new CVideoDialog(prompts_, *store_, Language::English);
        QPointer<CVideoDialog> alive(dialog);
        // Escape, Return and close() in turn; -1 marks the close() pass.
        for (int key : {int(Qt::Key_Escape), int(Qt::Key_Return), -1}) {
            dialog->show();
            QVERIFY(dialog->isVisible());
            if (key < 0) {
                dialog->close();
            } else {
                QTest::keyClick(dialog, static_cast<Qt::Key>(key));
            }
            QVERIFY(dialog->isHidden());
        }
        // Runs pending deferred deletes, so a deleteLater on closing would have taken effect
        // before the check.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(alive);
        // Still receiving frames while hidden.
        deliver(dialog->capture(), syntheticFrame(2, 2));
        QTRY_VERIFY(dialog->capture().latestFrame().isValid());
        // Nothing else deletes the dialog, so the test does.
        delete dialog;
    }

    void thePreviewFollowsTheWindowSize() {
        CVideoDialog dialog(prompts_, *store_, Language::English);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        auto* preview = dialog.findChild<VideoPreview*>(QStringLiteral("1050"));
        // Two sizes, so the preview must follow a resize and not only the first layout.
        for (const QSize size : {QSize(423, 366), QSize(800, 600)}) {
            dialog.resize(size);
            QCoreApplication::processEvents();
            const QRect outer = dialog.frameGeometry();
            const QRect inner = dialog.geometry();
            // left and top are how far the outer frame's corner lies from the client area's, zero
            // or negative; right and bottom are width and height plus the frame's border on that
            // side.
            const int left = outer.left() - inner.left();
            const int top = outer.top() - inner.top();
            const int right = dialog.width() + outer.right() - inner.right();
            const int bottom = dialog.height() + outer.bottom() - inner.bottom();
            QCOMPARE(preview->geometry().topLeft(), QPoint(left + 20, top + 75));
            // Without window decorations every offset is 0: at 423 by 366 the preview sits at (20,
            // 75), min(393, 395) = 393 wide and min(306, 283) = 283 high.
            QCOMPARE(preview->width(), std::min(right - 30, dialog.width() - 8 - (left + 20)));
            QCOMPARE(preview->height(), std::min(bottom - 60, dialog.height() - 8 - (top + 75)));
        }
    }

private:
    testing::RecordingPrompts prompts_;
    std::unique_ptr<QTemporaryDir> folder_;
    std::unique_ptr<camera::SnapshotStore> store_;
};

QTEST_MAIN(VideoDialogTest)
#include "video_dialog_test.moc"
