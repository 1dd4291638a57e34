#pragma once
// Texts of the camera window. Open's messages are the capture graph's own,
// in English only, as operators know them (two with the typographic
// apostrophe U+2019). The snapshot notes are in both languages.

#include "device/language.h"

namespace veltra::camera_texts {

inline constexpr const char* kTitle = "Video dialog";
inline constexpr const char* kOpen = "&Open";
inline constexpr const char* kSnapshot = "&Snapshot";

// Open, by the step that failed. Qt Multimedia builds the graph itself: of
// these steps only the back end's camera, the device's formats and the run can
// fail here, and the other messages are kept for the steps they name.
inline constexpr const char* kNoInterfaces = "Failed to get video interfaces!";
inline constexpr const char* kNoGrabber =
    "Fail to create SampleGrabber, maybe qedit.dll is not registered?";
inline constexpr const char* kMediaTypeRefused = "Fail to set media type!";
inline constexpr const char* kGrabberNotInGraph = "Fail to put sample grabber in graph";
inline constexpr const char* kGraphNotBuilt = "Can\u2019t build the graph";
inline constexpr const char* kMediaTypeUnread = "Failt to read the connected media type";
inline constexpr const char* kGraphNotRunning = "Couldn\u2019t run the graph!";

// In the preview while nothing runs.
inline constexpr Bilingual kNoDevice{"No video capture device found", "未找到视频采集设备"};
inline constexpr Bilingual kPickDevice{"Choose a camera and press Open",
                                       "请选择摄像头并点击“Open”"};
// Filled with the file's path.
inline constexpr Bilingual kSnapshotSaved{"Snapshot saved: %1", "已保存快照：%1"};
// Filled with the file's path and the reason.
inline constexpr Bilingual kSnapshotFailed{"Snapshot not saved to %1: %2", "快照无法保存到 %1：%2"};

}  // namespace veltra::camera_texts
