/*
 * Turns the program's arguments into ProgramOptions. The shared tester-link parser claims its
 * options first, and anything else that is not recognised only sets unknownArgument.
 */
#include "app/program_options.h"

#include <string>
#include <vector>

namespace veltra {

ProgramOptions parseProgramArguments(const QStringList& args) {
    std::vector<std::string> argv;
    for (const QString& a : args) argv.push_back(a.toStdString());
    ProgramOptions o;
    // Starts at 1 to skip the program's own name.
    for (std::size_t i = 1; i < argv.size(); ++i) {
        const std::string& a = argv[i];
        if (sim::takeLinkOption(argv, i, o.link)) continue;
        if (a == "recover") {
            o.recover = true;
        } else if (a == "--screenshot" && i + 1 < argv.size()) {
            o.screenshot = QString::fromStdString(argv[++i]);
            o.unattended = true;
        } else if (a == "--unattended") {
            o.unattended = true;
        } else {
            o.unknownArgument = true;
        }
    }
    // Runs once all arguments are seen, so option combinations can be checked together.
    sim::checkLinkOptions(o.link);
    return o;
}

}  // namespace veltra
