#pragma once
// Where the update check looks and where it puts what it finds.

#include <string>

namespace veltra::update {

// Overrides the configured update server for one run.
inline constexpr const char* kUpdateUrlVariable = "VELTRA_UPDATE_URL";

// The update server: the environment variable when it is set and not empty,
// else configured (the build's setting).
std::string updateBaseUrl(const std::string& configured);

// The user's download folder without Qt: $XDG_DOWNLOAD_DIR when set, else
// $HOME/Downloads (else ./Downloads).
std::string defaultDownloadFolder();

}  // namespace veltra::update
