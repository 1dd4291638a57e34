/*
 * Turns a DownloadResult code into the operator's text in the chosen language; codes without their
 * own case, kDownloadCancelled among them, get the kUnknown text.
 */
#include "tools/update/download_result.h"

#include "tools/update/update_texts.h"

namespace veltra::update {

std::string_view DownloadResultText(int result, Language language) {
    switch (result) {
        case kDownloadOk: return texts::kDownloaded.in(language);
        case kDownloadBadUrl: return texts::kBadUrl.in(language);
        case kDownloadNoConnection: return texts::kNoConnection.in(language);
        case kDownloadRequestFailed: return texts::kRequestFailed.in(language);
        case kDownloadNotAccepted: return texts::kNotAccepted.in(language);
        case kDownloadNoUrl: return texts::kNoUrl.in(language);
        case kDownloadNoLocalName: return texts::kNoLocalName.in(language);
        case kDownloadFileFailed: return texts::kFileFailed.in(language);
        default: return texts::kUnknown.in(language);
    }
}

}  // namespace veltra::update
