#pragma once
// Texts of the about boxes. The dialogs carry their texts in one form in both
// languages; only the manufacturing date follows the language. The menu item
// of the short about box is the program's own addition and has both.

#include "device/language.h"

namespace veltra::about_texts {

inline constexpr const char* kAboutTitle = "About CTP Sabletrace System";
inline constexpr const char* kHeading = "CTP Sabletrace Solution";
inline constexpr const char* kFirmwareGroup = "Firmware Information";
inline constexpr const char* kType = "Type";
inline constexpr const char* kVersion = "Version";
inline constexpr const char* kMfd = "MFD";
inline constexpr const char* kBootloader = "Bootloader";
inline constexpr const char* kSoftwareGroup = "Software Information";
inline constexpr const char* kLogoGroup = "LOGO";
inline constexpr const char* kOk = "&Ok";
inline constexpr const char* kCancel = "&Cancel";

inline constexpr const char* kShortTitle = "About VeltraconductPlusDlg";
inline constexpr const char* kShortText = "Capacitive TouchPanel Sabletrace Solution V1.0";
inline constexpr const char* kShortOk = "OK";

inline constexpr const char* kCertificateOk = "确定";
inline constexpr const char* kCertificateCancel = "取消";

}  // namespace veltra::about_texts
