/*
 * Resolves the update server and the download folder from environment variables, falling back to
 * the configured URL or to a folder under HOME.
 */
#include "tools/update/update_location.h"

#include <cstdlib>

namespace veltra::update {

std::string updateBaseUrl(const std::string& configured) {
    const char* variable = std::getenv(kUpdateUrlVariable);
    return variable && *variable ? std::string(variable) : configured;
}

std::string defaultDownloadFolder() {
    if (const char* folder = std::getenv("XDG_DOWNLOAD_DIR"); folder && *folder) return folder;
    const char* home = std::getenv("HOME");
    return std::string(home && *home ? home : ".") + "/Downloads";
}

}  // namespace veltra::update
