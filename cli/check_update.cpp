/*
 * Runs the update check from the shell: it starts curl's global state for the length of the call,
 * fills an update request from the options and build settings, and runs CheckForUpdates with an
 * observer that prints each message. Meanwhile a SignalWatch thread polls the stop signal and
 * turns it into a stop request on the token the check receives. The watch is destroyed, and its
 * thread joined, before the outcome becomes an exit status.
 */
#include "cli/check_update.h"

#include <curl/curl.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <ostream>
#include <stop_token>
#include <thread>

#include "cli/command_line.h"
#include "cli/commands.h"
#include "tools/update/build_settings.h"
#include "tools/update/update_check.h"
#include "tools/update/update_location.h"

namespace veltra::cli {

namespace {

class PrintingObserver final : public update::UpdateObserver {
public:
    explicit PrintingObserver(std::ostream& out) : out_(out) {}
    void show(const update::UpdateMessage& message) override {
        out_ << message.text << "\n" << std::flush;
    }

private:
    std::ostream& out_;
};

// Turns a signal (set by the handler) into a stop request, which ends the
// transfer from curl's progress callback.
class SignalWatch {
public:
    // Nothing ever notifies this local condition variable and its predicate is always false, so
    // each wait ends after 100 ms or as soon as the jthread's own stop token is requested. A
    // signal is therefore noticed within about 100 ms.
    SignalWatch(const std::atomic<int>& signal, std::stop_source stop)
        : thread_([&signal, stop](std::stop_token own) mutable {
              std::mutex mutex;
              std::condition_variable_any wake;
              std::unique_lock lock(mutex);
              while (!own.stop_requested()) {
                  if (signal.load() != 0) {
                      stop.request_stop();
                      return;
                  }
                  wake.wait_for(lock, own, std::chrono::milliseconds(100), [] { return false; });
              }
          }) {}

private:
    std::jthread thread_;
};

}  // namespace

int runCheckUpdate(const CheckUpdateOptions& options, const std::atomic<int>& stopSignal,
                   std::ostream& out, std::ostream& err) {
    if (curl_global_init(CURL_GLOBAL_ALL) != CURLE_OK) {
        err << "veltractl: the network library could not be started\n";
        return kExitUpdateFailed;
    }
    // Declared only after a successful init, so curl_global_cleanup runs on every return below and
    // never after a failed init.
    struct Cleanup {
        ~Cleanup() { curl_global_cleanup(); }
    } cleanup;

    update::UpdateCheckRequest request;
    request.baseUrl =
        options.url ? *options.url : update::updateBaseUrl(update::kConfiguredUpdateUrl);
    request.ownVersion = update::kProgramVersion;
    request.downloadFolder = update::defaultDownloadFolder();
    request.language = options.language;

    update::CurlHttpClient client(options.timeouts, "veltractl");
    PrintingObserver observer(out);
    std::stop_source stop;
    update::UpdateCheckResult result;
    {
        // Leaving this block destroys the jthread, which requests its stop and joins it, so the
        // watcher is finished before stopSignal is read below.
        const SignalWatch watch(stopSignal, stop);
        result = update::CheckForUpdates(client, request, observer, stop.get_token());
    }
    switch (result.outcome) {
        case update::UpdateOutcome::UpToDate:
        case update::UpdateOutcome::Downloaded: return kExitOk;
        case update::UpdateOutcome::Failed: return kExitUpdateFailed;
        case update::UpdateOutcome::Cancelled: break;
    }
    // Only Cancelled gets here. The status is kExitSignalBase plus the signal number that was
    // seen.
    return kExitSignalBase + stopSignal.load();
}

}  // namespace veltra::cli
