#pragma once
// veltractl records and yield: the test records database, read whether or not
// a window or a monitor is writing it; no tester is needed. Also the options
// of these commands and monitor's --record.

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "records/record_store.h"
#include "records/record_writer.h"

namespace veltra::cli {

struct RecordsOptions {
    std::optional<std::string> since;
    std::optional<std::string> until;
    std::optional<std::string> head;
    std::optional<std::string> format;
    bool record = false;  // monitor --record
};

enum class RecordsFormat { Csv, Json };

struct RecordsRequest {
    RecordQuery query;
    RecordsFormat format = RecordsFormat::Csv;
};

// Takes argv[i] (and its value) when it is one of these options; advances i
// past the value. Throws UsageError for a missing value.
bool takeRecordsOption(const std::vector<std::string>& argv, std::size_t& i,
                       RecordsOptions& options);
// Throws UsageError for an option given to a command that has no use for it.
void checkRecordsOptions(const std::string& command, const RecordsOptions& options);
// Converts the options of records / yield; throws UsageError.
RecordsRequest prepareRecords(const std::string& command, const RecordsOptions& options);

// The database could not be read (exit status).
inline constexpr int kExitRecords = 6;

// records: CSV or JSON on out. yield: the per-head table since the counters'
// reset (or --since). path: the database. A missing database is no error: no
// records (a note on err).
int runRecords(const RecordsRequest& request, const std::string& path, std::ostream& out,
               std::ostream& err);
int runYield(const RecordsRequest& request, const std::string& path, std::ostream& out,
             std::ostream& err);

std::string recordsHelp();

// A writer's notice in a line, for standard error.
std::string recordNoticeText(const RecordNotice& notice);

}  // namespace veltra::cli
