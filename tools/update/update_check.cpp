/*
 * CheckForUpdates fetches the version information into a private scratch folder and reads its
 * version, message and release URL. It then compares that version with the program's own and, for
 * a newer one, downloads the release into the download folder. Every message goes through
 * observer.show, which blocks until read or stopped, so stop is checked again after each one. The
 * failed lambda turns a download code into either a silent Cancelled or a shown message with
 * Failed.
 */
#include "tools/update/update_check.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "files/ini_file.h"
#include "tools/update/download_result.h"
#include "tools/update/download_to_file.h"
#include "tools/update/update_texts.h"
#include "tools/update/version_info.h"
#include "tools/update/version_number.h"

namespace veltra::update {

namespace {

namespace fs = std::filesystem;

// A private folder under the temporary directory for the version
// information, removed with everything in it: no file of the check is left
// behind, and none in the current directory is overwritten.
class ScratchFolder {
public:
    // mkdtemp fills in the six X's and creates the folder. If the temporary directory is unknown,
    // /tmp is used; if mkdtemp fails, path_ stays empty and CheckForUpdates reports
    // kDownloadFileFailed without touching the network.
    ScratchFolder() {
        std::error_code error;
        const fs::path base = fs::temp_directory_path(error);
        std::string pattern = ((error ? fs::path("/tmp") : base) / "veltra-update-XXXXXX").string();
        if (::mkdtemp(pattern.data())) path_ = pattern;
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    // The error_code form keeps the destructor from throwing.
    ~ScratchFolder() {
        std::error_code error;
        if (!path_.empty()) fs::remove_all(path_, error);
    }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

std::string readWhole(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

std::string versionInfoUrl(const std::string& baseUrl) {
    std::string url = baseUrl;
    if (!url.empty() && url.back() != '/') url += '/';
    return url + std::string(kVersionInfoPath);
}

std::string releaseFileName(const std::string& url) {
    const std::size_t slash = url.rfind('/');
    return slash == std::string::npos ? url : url.substr(slash + 1);
}

UpdateCheckResult CheckForUpdates(HttpClient& client, const UpdateCheckRequest& request,
                                  UpdateObserver& observer, std::stop_token stop) {
    const Language language = request.language;
    const auto inform = [&observer](std::string text) {
        observer.show({UpdateMessage::Kind::Information, std::move(text)});
    };
    // A cancel code or any stop request gives Cancelled with no message, even when the download
    // reported another error.
    const auto failed = [&](int result) {
        if (result == kDownloadCancelled || stop.stop_requested()) {
            return UpdateCheckResult{UpdateOutcome::Cancelled, {}};
        }
        inform(std::string(DownloadResultText(result, language)));
        return UpdateCheckResult{UpdateOutcome::Failed, {}};
    };
    const DownloadControl control{stop, [&observer](std::uint64_t received, std::uint64_t total) {
                                      observer.progress(received, total);
                                  }};

    const ScratchFolder scratch;
    const fs::path versionPath = scratch.path() / std::string(kVersionInfoName);
    observer.stage(UpdateStage::Checking);
    const int fetched = scratch.path().empty()
                            ? kDownloadFileFailed
                            : DownloadToFile(client, versionInfoUrl(request.baseUrl),
                                             versionPath.string(), control);
    if (fetched != kDownloadOk) return failed(fetched);

    const files::IniFile info(readWhole(versionPath));
    const std::optional<std::uint32_t> version = parseVersion(info.get("VERSION", "ver"));
    if (!version) {
        inform(std::string(texts::kBadVersion.in(language)));
        return {UpdateOutcome::Failed, {}};
    }
    // An equal version counts as up to date.
    if (*version <= request.ownVersion) {
        inform(std::string(texts::kUpToDate.in(language)));
        return {UpdateOutcome::UpToDate, {}};
    }

    inform(std::string(texts::kNewVersionBefore.in(language)) + request.downloadFolder +
           std::string(texts::kNewVersionAfter.in(language)) + info.get("INFO", "info"));
    // show also returns when stop is requested, so each message is followed by a stop check.
    if (stop.stop_requested()) return {UpdateOutcome::Cancelled, {}};
    const std::string url = info.get("URL", "url");
    observer.show({UpdateMessage::Kind::Plain, url});
    if (stop.stop_requested()) return {UpdateOutcome::Cancelled, {}};

    const std::string name = releaseFileName(url);
    // An empty URL gives an empty name and path too; DownloadToFile then reports kDownloadNoUrl,
    // since it checks the URL first.
    const std::string releasePath =
        name.empty() ? std::string() : (fs::path(request.downloadFolder) / name).string();
    std::error_code error;
    // The error is ignored: a folder that cannot be made shows up as kDownloadFileFailed once the
    // part file fails to open.
    if (!request.downloadFolder.empty()) fs::create_directories(request.downloadFolder, error);
    observer.stage(UpdateStage::Downloading);
    const int downloaded = DownloadToFile(client, url, releasePath, control);
    if (downloaded != kDownloadOk) return failed(downloaded);
    // The success text, then the file's path on its own line.
    inform(std::string(DownloadResultText(kDownloadOk, language)) + "\n" + releasePath);
    return {UpdateOutcome::Downloaded, releasePath};
}

}  // namespace veltra::update
