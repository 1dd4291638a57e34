#pragma once
// Where the test records live: $XDG_DATA_HOME/veltraconduct/records.sqlite3,
// or ~/.local/share/veltraconduct/records.sqlite3 when XDG_DATA_HOME is unset,
// empty or not absolute. Empty when neither it nor HOME names a folder.

#include <string>

namespace veltra {

std::string DefaultRecordsPath();

}  // namespace veltra
