/*
 * Builds the records database path from XDG_DATA_HOME, falling back to HOME plus .local/share.
 * Only values starting with a slash count, and the result is empty otherwise.
 */
#include "records/records_path.h"

#include <cstdlib>

namespace veltra {

std::string DefaultRecordsPath() {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    std::string base;
    if (xdg != nullptr && xdg[0] == '/') {
        base = xdg;
    } else if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') {
        base = std::string(home) + "/.local/share";
    } else {
        return {};
    }
    return base + "/veltraconduct/records.sqlite3";
}

}  // namespace veltra
