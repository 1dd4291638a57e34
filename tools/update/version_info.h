#pragma once
// The update server's version-information file: an INI file (read with
// files::IniFile, as the private-profile functions read it) with the newest
// release's version (VERSION/ver), one line of release notes (INFO/info) and
// the release file's URL (URL/url).

#include <string_view>

namespace veltra::update {

// Where the file lies on the update server, below its base URL, and the
// name it is saved under while it is read.
inline constexpr std::string_view kVersionInfoPath = "software/veltraconductplus_version_info.ini";
inline constexpr std::string_view kVersionInfoName = "veltraconductplus_version_info.ini";

}  // namespace veltra::update
