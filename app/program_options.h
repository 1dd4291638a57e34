#pragma once
// The program's command line:
//   veltraconduct [recover] [--simulate single|multi[:RxC]] [--sim-image FILE]
//                 [--screenshot FILE] [--unattended]

#include <QString>
#include <QStringList>
#include <optional>

#include "sim/tester_image.h"

namespace veltra {

struct ProgramOptions {
    bool recover = false;          // "recover", exactly as written
    bool unknownArgument = false;  // anything else: a message, then the normal start
    std::optional<QString> simulate;
    QString simImage;
    QString screenshot;
    bool unattended = false;  // message boxes close by themselves (implied by --screenshot)
};

// args[0] is the program.
ProgramOptions parseProgramArguments(const QStringList& args);

// "single", "multi" (2 x 4) or "multi:RxC" with R and C in 1..8; none otherwise.
std::optional<sim::TesterImage> simulatedTesterImage(const QString& kind);

}  // namespace veltra
