#pragma once
// Texts of the update check in both languages.

#include "device/language.h"

namespace veltra::update::texts {

inline constexpr Bilingual kDownloaded{"Download completed!", "下载成功！"};
inline constexpr Bilingual kBadUrl{"The address is not correct!", "不正确！"};
inline constexpr Bilingual kNoConnection{"The network connection failed!", "建立网络连接失败！"};
inline constexpr Bilingual kRequestFailed{"The GET request to the server failed!",
                                          "向服务器发起GET请求失败！"};
inline constexpr Bilingual kNotAccepted{"The server did not accept the request!",
                                        "服务器不接受请求！"};
inline constexpr Bilingual kNoUrl{"Parameter one must not be empty!", "参数一不能为空！"};
inline constexpr Bilingual kNoLocalName{"Parameter two must not be empty!", "参数二不能为空！"};
inline constexpr Bilingual kFileFailed{"Creating or writing the file failed!",
                                       "保存文件时创建或写入文件失败！"};
inline constexpr Bilingual kUnknown{"Unknown error!", "未知错误！"};

inline constexpr Bilingual kBadVersion{"Wrong version number!", "错误的版本号!"};
inline constexpr Bilingual kUpToDate{"This is the latest version, no update is needed!",
                                     "当前为最新版本，无需升级！"};
// Followed by the download folder, then by the release notes on a line of their own. The release
// goes to the user's download folder (an installed program's own folder is not writable), so
// the message names that folder.
inline constexpr Bilingual kNewVersionBefore{"A new version was found. It will be downloaded to\n",
                                             "发现新版本，将会自动下载到"};
inline constexpr Bilingual kNewVersionAfter{"\n", "！\n"};

// The progress window.
inline constexpr Bilingual kChecking{"Checking for updates...", "正在检查更新..."};
inline constexpr Bilingual kDownloading{"Downloading the new version...", "正在下载新版本..."};
inline constexpr Bilingual kCancelling{"Cancelling...", "正在取消..."};
inline constexpr Bilingual kCancel{"Cancel", "取消"};
inline constexpr Bilingual kTitle{"Check updates", "检查更新"};

}  // namespace veltra::update::texts
