#include "app/program_options.h"

namespace veltra {

ProgramOptions parseProgramArguments(const QStringList& args) {
    ProgramOptions o;
    for (int i = 1; i < args.size(); ++i) {
        const QString& a = args[i];
        auto value = [&](QString& into) {
            if (i + 1 < args.size()) {
                into = args[++i];
            } else {
                o.unknownArgument = true;
            }
        };
        if (a == QLatin1String("recover")) {
            o.recover = true;
        } else if (a == QLatin1String("--simulate")) {
            QString kind;
            value(kind);
            o.simulate = kind;
        } else if (a == QLatin1String("--sim-image")) {
            value(o.simImage);
        } else if (a == QLatin1String("--screenshot")) {
            value(o.screenshot);
            o.unattended = true;
        } else if (a == QLatin1String("--unattended")) {
            o.unattended = true;
        } else {
            o.unknownArgument = true;
        }
    }
    return o;
}

std::optional<sim::TesterImage> simulatedTesterImage(const QString& kind) {
    if (kind == QLatin1String("single")) return sim::TesterImage::singleBoard();
    if (kind == QLatin1String("multi")) return sim::TesterImage::multiBoard(2, 4);
    if (kind.startsWith(QLatin1String("multi:"))) {
        const QStringList size = kind.mid(6).split(QLatin1Char('x'));
        bool rowsOk = false;
        bool colsOk = false;
        const int rows = size.value(0).toInt(&rowsOk);
        const int cols = size.value(1).toInt(&colsOk);
        if (size.size() == 2 && rowsOk && colsOk && rows >= 1 && rows <= 8 && cols >= 1 &&
            cols <= 8) {
            return sim::TesterImage::multiBoard(rows, cols);
        }
    }
    return std::nullopt;
}

}  // namespace veltra
