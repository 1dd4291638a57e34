#pragma once
// check-update: the window's update check from the shell. Asks the update
// server (--url, else VELTRA_UPDATE_URL, else the build's server), prints each
// message of the check on its own line(s) and puts a newer release into the
// download folder ($XDG_DOWNLOAD_DIR, else ~/Downloads). Needs no tester.

#include <atomic>
#include <iosfwd>
#include <optional>
#include <string>

#include "device/language.h"
#include "tools/update/curl_http_client.h"

namespace veltra::cli {

struct CheckUpdateOptions {
    std::optional<std::string> url;
    Language language = Language::English;
    update::CurlTimeouts timeouts;
};

// 0 when the program is up to date or the newer release was downloaded,
// kExitUpdateFailed (cli/commands.h) when the check failed, 128 + the signal when stopSignal
// became non-zero (the transfer is ended and its partial file removed).
int runCheckUpdate(const CheckUpdateOptions& options, const std::atomic<int>& stopSignal,
                   std::ostream& out, std::ostream& err);

}  // namespace veltra::cli
