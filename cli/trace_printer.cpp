/*
 * Names each traced report by feeding sent payloads through a command stream and pairing the next
 * received report with the last command that expects a reply. onReport writes the hex line under a
 * mutex and flushes it at once.
 */
#include "cli/trace_printer.h"

#include <ostream>
#include <string>

#include "cli/commands.h"

namespace veltra::cli {

std::string TracePrinter::nameSent(const Report& report) {
    const CommandStream::Step step = stream_.feed(payloadOf(report));
    if (!step.command) return "not a command";
    // A new command's header drops any reply still awaited, so a late reply is labelled plain
    // "reply" rather than credited to the new command.
    if (step.part == ReportPart::Header) awaitingReply_ = nullptr;
    if (step.complete && step.command->reply) awaitingReply_ = step.command;
    return std::string(step.command->name) + " " + std::string(partName(step.part));
}

std::string TracePrinter::nameReceived() {
    if (!awaitingReply_) return "reply";
    const std::string name = std::string(awaitingReply_->name) + " reply";
    awaitingReply_ = nullptr;  // one reply per command
    return name;
}

void TracePrinter::onReport(Direction direction, const Report& report) {
    std::lock_guard lock(mutex_);
    const bool sent = direction == Direction::Sent;
    const std::string name = sent ? nameSent(report) : nameReceived();
    out_ << (sent ? "> " : "< ") << hexBytes(report.data(), report.size()) << "  # " << name
         << "\n";
    out_.flush();
}

}  // namespace veltra::cli
