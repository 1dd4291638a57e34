#pragma once
// The results of DownloadToFile and the texts the operator reads for them.

#include <string_view>

#include "device/language.h"

namespace veltra::update {

enum DownloadResult : int {
    kDownloadOk = 0,
    kDownloadBadUrl = -1,         // cannot be split into server, port and path, or not http(s)
    kDownloadNoConnection = -2,   // no connection, or a network error before the whole body came
    kDownloadRequestFailed = -3,  // the GET request could not be set up
    kDownloadNotAccepted = -4,    // the server's status is not 200
    kDownloadNoUrl = -5,
    kDownloadNoLocalName = -6,
    kDownloadFileFailed = -7,  // the local file could not be created, written or renamed
    // The operator cancelled: nothing is shown for it.
    kDownloadCancelled = -100,
};

std::string_view DownloadResultText(int result, Language language);

}  // namespace veltra::update
