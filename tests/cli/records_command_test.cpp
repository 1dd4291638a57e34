// veltractl records and yield: their options, and what they print from a
// database (or from none) without any tester.

#include "cli/records_command.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "cli/commands.h"
#include "records/record_export.h"
#include "records/record_store.h"
#include "tests/records/records_fixture.h"

namespace veltra::cli {
namespace {

using veltra::testing::sampleRecord;
using veltra::testing::TempFolder;

// The same two steps a command line goes through before it runs: parse, then prepare. A bad option
// makes prepare throw UsageError.
PreparedCommand prepared(const std::vector<std::string>& argv) {
    return prepareCommand(parseCommandLine(argv));
}

// Returns "(accepted)" when no UsageError is thrown, so a row expecting an error fails its find
// and shows what happened.
std::string usageError(const std::vector<std::string>& argv) {
    try {
        prepared(argv);
    } catch (const UsageError& e) {
        return e.what();
    }
    return "(accepted)";
}

TEST(RecordsCommand, TakesItsOptions) {
    const PreparedCommand c =
        prepared({"records", "--since", "2026-12-12", "--until=2026-12-13T08:00Z", "--head", "2,7",
                  "--format", "json"});
    // A date alone counts from midnight: the --until time, a day and eight hours later, lies 32 ×
    // 3600000 ms after --since.
    EXPECT_EQ(c.records.query.sinceMs, 1797033600000);
    EXPECT_EQ(c.records.query.untilMs, 1797033600000 + 32 * 3600000LL);
    // --head ROW,COL is split at the comma: "2,7" gives row 2 and column 7.
    EXPECT_EQ(c.records.query.row, 2);
    EXPECT_EQ(c.records.query.col, 7);
    EXPECT_EQ(c.records.format, RecordsFormat::Json);
    // Without --format, records are written as CSV.
    EXPECT_EQ(prepared({"records"}).records.format, RecordsFormat::Csv);
    // Global options such as --simulate may come before the command, and --record belongs to
    // monitor.
    EXPECT_TRUE(prepared({"--simulate", "single", "monitor", "--record"}).record);
}

TEST(RecordsCommand, RefusesBadOptionsBeforeAnything) {
    struct Row {
        std::vector<std::string> argv;
        const char* says;
    } rows[] = {
        {{"records", "--since", "yesterday"}, "--since: 'yesterday' is not a time"},
        {{"records", "--head", "8,0"}, "row"},
        {{"records", "--head", "3"}, "--head: give ROW,COL"},
        {{"records", "--format", "xml"}, "neither csv nor json"},
        {{"records", "--since"}, "--since needs a value"},
        {{"yield", "--head", "0,0"}, "--head is an option of records only"},
        {{"info", "--since", "2026-01-01"}, "--since is an option of records and yield only"},
        {{"info", "--record"}, "--record is an option of monitor only"},
        {{"records", "extra"}, "wrong number of arguments"},
    };
    // Each row pins only a fragment of the message; a failure prints the command word and the full
    // text.
    for (const Row& r : rows) {
        EXPECT_NE(usageError(r.argv).find(r.says), std::string::npos)
            << r.argv.front() << ": " << usageError(r.argv);
    }
}

TEST(RecordsCommand, ExportsWhatTheDatabaseHolds) {
    TempFolder dir;
    const std::string path = dir.file("records.sqlite3");
    std::vector<TestRecord> records;
    for (int n = 0; n < 10; ++n) records.push_back(sampleRecord(n));
    RecordStore::openForWriting(path)->insert(records);

    std::ostringstream out, err;
    RecordsRequest request;
    // sinceMs is inclusive: of the ten records, those from record 2 on come back, which is eight,
    // the first equal to record 2.
    request.query.sinceMs = records[2].timeMs;
    EXPECT_EQ(runRecords(request, path, out, err), 0);
    std::istringstream in(out.str());
    // Reading the output back as CSV checks that the export round-trips, not just its text.
    const std::vector<TestRecord> back = ReadRecordsCsv(in);
    ASSERT_EQ(back.size(), 8u);
    EXPECT_TRUE(SameRecord(back[0], records[2]));

    std::ostringstream table;
    // An empty request takes the counters from the first record on, as the heading line says.
    EXPECT_EQ(runYield({}, path, table, err), 0);
    EXPECT_NE(table.str().find("counters since: the first record"), std::string::npos);
    EXPECT_NE(table.str().find("\n1     0            0        1        0        0      0.0%"),
              std::string::npos)
        << table.str();
}

TEST(RecordsCommand, NoDatabaseIsNoRecordsAndADamagedOneIsStatusFive) {
    TempFolder dir;
    std::ostringstream out, err;
    // A missing database is no error: status 0, a CSV header and nothing else, with a note on
    // standard error.
    EXPECT_EQ(runRecords({}, dir.file("none.sqlite3"), out, err), 0);
    EXPECT_EQ(out.str().substr(0, 5), "time,");
    EXPECT_NE(err.str().find("no test records yet"), std::string::npos);

    const std::string damaged = dir.file("damaged.sqlite3");
    {
        std::ofstream f(damaged);
        // 2048 bytes of 'x' cannot be a SQLite database, so opening or reading it fails.
        f << std::string(2048, 'x');
    }
    std::ostringstream out2, err2;
    // A damaged database gives kExitRecords, and the message is prefixed "veltractl: test records:
    // ".
    EXPECT_EQ(runYield({}, damaged, out2, err2), kExitRecords);
    EXPECT_NE(err2.str().find("veltractl: test records: "), std::string::npos);
}

}  // namespace
}  // namespace veltra::cli
