#pragma once
// Help > Check updates, registered with one call. The check runs on a worker
// behind a progress window that can be cancelled (UpdateCheckRunner); the
// release file goes to the user's download folder.

#include <QString>
#include <string>

#include "tools/update/curl_http_client.h"

namespace veltra {

class CommandRegistry;

struct UpdateCommandSettings {
    // Empty: VELTRA_UPDATE_URL when set, else the build's update server.
    std::string baseUrl;
    // Empty: the user's download folder (QStandardPaths::DownloadLocation).
    QString downloadFolder;
    update::CurlTimeouts timeouts;
};

void registerUpdateCommands(CommandRegistry& registry, UpdateCommandSettings settings = {});

}  // namespace veltra
