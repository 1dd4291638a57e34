#pragma once
// CheckForUpdates: asks the update server for the newest release's version,
// compares it with the program's own and, for a newer one, downloads the
// release file into the download folder. It installs nothing. Each outcome
// goes to the operator as a message, in order, through the observer; the
// check goes on only once a message has been read.
//
// Runs on whatever thread calls it (the window runs it on a worker, the CLI
// on its main thread); the observer is called on that thread.

#include <cstdint>
#include <stop_token>
#include <string>

#include "device/language.h"
#include "tools/update/http_client.h"

namespace veltra::update {

struct UpdateMessage {
    enum class Kind {
        Information,  // information icon, the program's name as caption
        Plain,        // no icon (the release's URL)
    };
    Kind kind = Kind::Information;
    std::string text;  // UTF-8

    bool operator==(const UpdateMessage&) const = default;
};

enum class UpdateStage {
    Checking,     // fetching the version information
    Downloading,  // fetching the release file
};

class UpdateObserver {
public:
    virtual ~UpdateObserver() = default;
    // Network work begins.
    virtual void stage(UpdateStage stage) { (void)stage; }
    // Bytes of the current file so far and in all (0 while unknown).
    virtual void progress(std::uint64_t received, std::uint64_t total) {
        (void)received, (void)total;
    }
    // Returns once the operator has read the message, or stop was requested.
    virtual void show(const UpdateMessage& message) = 0;
};

struct UpdateCheckRequest {
    // The update server, e.g. "https://updates.example/" (a missing final "/" is added).
    std::string baseUrl;
    // The program's own version, as packVersion gives it.
    std::uint32_t ownVersion = 0;
    // Where the release file goes (created when missing).
    std::string downloadFolder;
    Language language = Language::Chinese;
};

enum class UpdateOutcome {
    UpToDate,    // the server's version is not newer
    Downloaded,  // a newer release is in the download folder
    Failed,      // a download failed or the version was unreadable (the message said which)
    Cancelled,   // stopped before the end; no message for it
};

struct UpdateCheckResult {
    UpdateOutcome outcome = UpdateOutcome::Failed;
    // The downloaded release file (Downloaded only).
    std::string releasePath;
};

// The version information's URL below baseUrl.
std::string versionInfoUrl(const std::string& baseUrl);

// The local name of a release URL: the part after its last "/" (the whole URL
// when it holds none); empty when the URL ends in "/".
std::string releaseFileName(const std::string& url);

UpdateCheckResult CheckForUpdates(HttpClient& client, const UpdateCheckRequest& request,
                                  UpdateObserver& observer, std::stop_token stop = {});

}  // namespace veltra::update
