#include "cli/trace_printer.h"

#include <ostream>

#include "cli/commands.h"

namespace veltra::cli {

void TracePrinter::onReport(Direction direction, const Report& report) {
    std::lock_guard lock(mutex_);
    out_ << (direction == Direction::Sent ? "> " : "< ") << hexBytes(report.data(), report.size())
         << "\n";
    out_.flush();
}

}  // namespace veltra::cli
