/*
 * Collects the header, parameter and data reports of one command as CommandStream classifies them.
 * It returns the assembled command once the stream reports it complete.
 */
#include "sim/command_framer.h"

namespace veltra::sim {

std::optional<Command> CommandFramer::feed(const Payload& payload) {
    const CommandStream::Step step = stream_.feed(payload);
    switch (step.part) {
        case ReportPart::Header:
            // A new header discards any parts left from an unfinished command.
            pending_ = Command{};
            pending_.code = step.command->code;
            pending_.header = payload;
            break;
        case ReportPart::Parameters: pending_.parameters = payload; break;
        case ReportPart::Data: pending_.data = payload; break;
        // Unframed reports leave the pending command untouched.
        case ReportPart::Unframed: return std::nullopt;
    }
    if (!step.complete) return std::nullopt;
    return pending_;
}

}  // namespace veltra::sim
