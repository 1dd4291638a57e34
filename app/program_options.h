#pragma once
// The program's command line:
//   veltraconduct [recover] [--simulate single|multi[:RxC]] [--sim-image FILE]
//                 [--sim-drop PERCENT] [--screenshot FILE] [--unattended]
// The options that reach a tester are veltractl's too and go through the same
// parser (sim/link_options.h).

#include <QString>
#include <QStringList>

#include "sim/link_options.h"

namespace veltra {

struct ProgramOptions {
    bool recover = false;          // "recover", exactly as written
    bool unknownArgument = false;  // anything else: a message, then the normal start
    sim::LinkOptions link;
    QString screenshot;
    bool unattended = false;  // message boxes close by themselves (implied by --screenshot)
};

// args[0] is the program. Throws sim::OptionError for a bad or missing value of
// a tester option, or one that needs --simulate without it: the program does
// not start then.
ProgramOptions parseProgramArguments(const QStringList& args);

}  // namespace veltra
