#pragma once
// DownloadToFile: fetches a URL into a local file and tells how it went as one
// of the DownloadResult codes.
//
// The body goes to a hidden temporary file beside the target (".NAME.XXXXXX.part"),
// created only once the server has accepted the request, and is renamed to the
// target only when the whole body was written: no partial file ever carries
// the target's name, and an existing file of that name is replaced only by a
// complete one. Every failure removes the temporary file.

#include <stop_token>
#include <string>

#include "tools/update/http_client.h"

namespace veltra::update {

struct DownloadControl {
    std::stop_token stop;
    HttpClient::Progress progress;
};

// localPath is used as given (a bare name lands in the current directory).
int DownloadToFile(HttpClient& client, const std::string& url, const std::string& localPath,
                   const DownloadControl& control = {});

}  // namespace veltra::update
