#pragma once
// The update server's version-information file: an INI file with the newest
// release's version (VERSION/ver), one line of release notes (INFO/info) and
// the release file's URL (URL/url), read the way the Windows private-profile
// functions read it.

#include <string>
#include <string_view>

namespace veltra::update {

// Where the file lies on the update server, below its base URL, and the
// name it is saved under while it is read.
inline constexpr std::string_view kVersionInfoPath = "software/veltraconductplus_version_info.ini";
inline constexpr std::string_view kVersionInfoName = "veltraconductplus_version_info.ini";

// Longest value read, in characters (the reader's buffer of 510 with its terminator).
inline constexpr std::size_t kMaxProfileValue = 509;

// The value of key in section of an INI text, "" when there is none. Lines are
// trimmed; ";" starts a comment line; section and key names are compared
// without case; the first of duplicate sections and keys counts; one pair of
// matching quotes around the value is removed; the value is cut to
// kMaxProfileValue characters (UTF-8).
std::string readProfileString(std::string_view text, std::string_view section,
                              std::string_view key);

}  // namespace veltra::update
