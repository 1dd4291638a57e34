/*
 * Builds on SentLogRig the members a command context needs: channel state, a session with an
 * observer that never asks the user, recording prompts, a runner and a raw-data hold. The
 * constructor loads the configuration once and clears the log, so tests see only the commands
 * their own actions send.
 */
#pragma once
// The pieces a dialog's command context holds, on a simulated tester whose
// device object logs its sent commands and pauses in order.

#include <memory>

#include "app/commands/command_context.h"
#include "app/commands/device_work_runner.h"
#include "engine/raw_data_hold.h"
#include "engine/tester_session.h"
#include "tests/support/recording_prompts.h"
#include "tests/support/sent_log.h"

namespace veltra::testing {

// Confirms the safe running mode without asking and ignores read parameters, so the session never
// waits on a user.
class QuietObserver final : public SessionObserver {
public:
    bool confirmSafeRunningMode(std::stop_token) override { return true; }
    void deviceParametersRead(const DeviceParameters&) override {}
};

struct DialogRig : SentLogRig {
    explicit DialogRig(sim::TesterImage image) : SentLogRig(std::move(image)) {
        channel.LoadConfig();
        log.clear();
    }

    CommandContext context(Language language = Language::English) {
        return CommandContext{channel, state,   session,  prompts, runner, hold,
                              delay,   nullptr, language, 0,       0};
    }
    // Any line starting with "write" counts, so table writes ("write-memory") are caught as well
    // as register writes.
    bool wrote() const {
        for (const std::string& line : commands()) {
            if (line.rfind("write", 0) == 0) return true;
        }
        return false;
    }

    ChannelState state;
    QuietObserver quiet;
    std::atomic<std::int64_t> delay{0};
    // Members are built in declaration order, so channel, state, quiet and delay exist before the
    // session is built from them.
    TesterSession session{channel, state, quiet, delay};
    RecordingPrompts prompts;
    DeviceWorkRunner runner{nullptr};
    RawDataHold hold;
};

}  // namespace veltra::testing
