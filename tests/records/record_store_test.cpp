// The records database: what goes in comes out, the schema version, the
// damaged-database path, and the CSV export read back field for field.

#include "records/record_store.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>

#include "records/record_export.h"
#include "records/record_writer.h"
#include "tests/records/records_fixture.h"

namespace veltra {
namespace {

using testing::sampleRecord;
using testing::TempFolder;

// The default query selects every record, and they are collected in the order forEach delivers
// them.
std::vector<TestRecord> readAll(RecordStore& store, const RecordQuery& q = {}) {
    std::vector<TestRecord> out;
    store.forEach(q, [&](const TestRecord& r) { out.push_back(r); });
    return out;
}

// The size ASSERT returns early, so the loop never indexes past the shorter vector.
void expectSame(const std::vector<TestRecord>& a, const std::vector<TestRecord>& b) {
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
        EXPECT_TRUE(SameRecord(a[i], b[i])) << "record " << i;
    }
}

TEST(RecordStore, StoresAndReadsBackEveryField) {
    TempFolder dir;
    const std::string path = dir.file("sub/records.sqlite3");
    std::vector<TestRecord> records;
    for (int n = 0; n < 20; ++n) records.push_back(sampleRecord(n));
    {
        auto store = RecordStore::openForWriting(path);
        store->insert(records);
    }
    auto store = RecordStore::openForReading(path);
    ASSERT_NE(store, nullptr);
    expectSame(readAll(*store), records);
}

TEST(RecordStore, SelectsByTimeAndHead) {
    TempFolder dir;
    auto store = RecordStore::openForWriting(dir.file("r.sqlite3"));
    std::vector<TestRecord> records;
    for (int n = 0; n < 64; ++n) records.push_back(sampleRecord(n));
    store->insert(records);
    RecordQuery q;
    // Since is inclusive and until exclusive, so records 10 through 19 match, which is ten
    // records.
    q.sinceMs = records[10].timeMs;
    q.untilMs = records[20].timeMs;  // exclusive
    EXPECT_EQ(readAll(*store, q).size(), 10u);
    q = {};
    // Among records 0 to 63, only record 19 sits at head (3, 2), as the assertions require.
    q.row = 3;
    q.col = 2;
    const auto head = readAll(*store, q);
    ASSERT_EQ(head.size(), 1u);
    EXPECT_TRUE(SameRecord(head[0], records[19]));
}

TEST(RecordStore, UsesWalAndKeepsASchemaVersion) {
    TempFolder dir;
    const std::string path = dir.file("r.sqlite3");
    // The temporary store is destroyed at once, so the raw connection below sees a database that
    // has been created and versioned.
    RecordStore::openForWriting(path);
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    // Reads the text of the first column of the first row, so it serves only queries known to
    // return a row.
    auto scalar = [db](const char* sql) {
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(db, sql, -1, &s, nullptr);
        sqlite3_step(s);
        std::string v = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
        sqlite3_finalize(s);
        return v;
    };
    EXPECT_EQ(scalar("PRAGMA journal_mode"), "wal");
    EXPECT_EQ(scalar("SELECT version FROM schema_version"), "1");
    // Version 2 stands for a database written by a newer schema than this program's.
    ASSERT_EQ(sqlite3_exec(db, "UPDATE schema_version SET version = 2", nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
    // A newer program's database is not taken for a damaged one.
    try {
        RecordStore::openForWriting(path);
        FAIL() << "opened a database of another schema";
    } catch (const RecordStoreError& e) {
        // Not damaged, so such a file is not treated like the garbage cases below, and the message
        // names the version found.
        EXPECT_FALSE(e.damaged());
        EXPECT_NE(std::string(e.what()).find("schema version 2"), std::string::npos);
    }
}

TEST(RecordStore, NoDatabaseIsNothingToRead) {
    TempFolder dir;
    // A missing file yields nullptr rather than an exception.
    EXPECT_EQ(RecordStore::openForReading(dir.file("none.sqlite3")), nullptr);
}

TEST(RecordStore, KeepsTheCountersReset) {
    TempFolder dir;
    const std::string path = dir.file("r.sqlite3");
    {
        auto store = RecordStore::openForWriting(path);
        EXPECT_EQ(store->countersResetMs(), 0);
        std::vector<TestRecord> records;
        for (int n = 0; n < 8; ++n) records.push_back(sampleRecord(n * 8));  // head (0, c)
        store->insert(records);
        // records[4] is sampleRecord(32), which is why since is compared with that record's time.
        store->setCountersResetMs(records[4].timeMs);
    }
    auto store = RecordStore::openForReading(path);
    const std::int64_t since = store->countersResetMs();
    EXPECT_EQ(since, sampleRecord(32).timeMs);
    // Counting from the reset keeps records 4 through 7, one for each of four heads; counting from
    // zero keeps all eight.
    EXPECT_EQ(store->loadYield(since).table(since).heads.size(), 4u);
    EXPECT_EQ(store->loadYield(0).table(0).heads.size(), 8u);
}

// ---- damaged database ----

void writeGarbage(const std::string& path) {
    std::ofstream out(path, std::ios::binary);
    // 8192 bytes of a fixed pattern that is not a SQLite file; the size is checked again once the
    // file is set aside.
    for (int i = 0; i < 8192; ++i) out.put(static_cast<char>((i * 7919) & 0xFF));
}

TEST(RecordStore, ADamagedFileIsReportedAsSuch) {
    TempFolder dir;
    const std::string path = dir.file("r.sqlite3");
    writeGarbage(path);
    try {
        RecordStore::openForWriting(path);
        FAIL() << "opened garbage";
    } catch (const RecordStoreError& e) {
        // Damaged is true here, unlike in the schema-version case.
        EXPECT_TRUE(e.damaged()) << e.what();
    }
    // Reading says so too, and moves nothing.
    EXPECT_THROW(RecordStore::openForReading(path), RecordStoreError);
    // A failed read leaves the file where it was.
    EXPECT_TRUE(std::filesystem::exists(path));
}

TEST(RecordWriter, SetsADamagedDatabaseAsideStartsAFreshOneAndSaysSo) {
    TempFolder dir;
    const std::string path = dir.file("r.sqlite3");
    writeGarbage(path);
    // A stale journal beside the garbage lets the test check that the journal moves along with the
    // set-aside file.
    std::ofstream(path + "-wal") << "stale journal";
    std::vector<RecordNotice> notices;
    // The notice callback may run on the writer's thread, so the vector is guarded.
    std::mutex lock;
    {
        RecordWriter::Options options;
        options.notice = [&](const RecordNotice& n) {
            std::lock_guard g(lock);
            notices.push_back(n);
        };
        RecordWriter writer(path, std::move(options));
        writer.push(sampleRecord(1));
        // The notices are counted only after the writer is destroyed at the end of the block.
        writer.flush();
    }
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].kind, RecordNotice::Kind::SetAside);
    const std::string aside = notices[0].detail;
    // rfind(x, 0) == 0 tests for a prefix: the set-aside name is the path plus ".damaged-" and a
    // suffix.
    EXPECT_EQ(aside.rfind(path + ".damaged-", 0), 0u) << aside;
    // The damaged file is kept whole, with its journal, under the new name.
    EXPECT_EQ(std::filesystem::file_size(aside), 8192u);
    EXPECT_TRUE(std::filesystem::exists(aside + "-wal"));
    auto store = RecordStore::openForReading(path);
    ASSERT_NE(store, nullptr);
    const auto records = readAll(*store);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_TRUE(SameRecord(records[0], sampleRecord(1)));
}

// ---- export ----

TEST(RecordExport, CsvReadsBackFieldForField) {
    TempFolder dir;
    auto store = RecordStore::openForWriting(dir.file("r.sqlite3"));
    std::vector<TestRecord> records;
    for (int n = 0; n < 12; ++n) records.push_back(sampleRecord(n));
    // Text that needs quoting, a NaN coefficient, extreme values.
    records[3].tester = std::make_shared<const TesterIdentity>(
        TesterIdentity{"SN,with \"quotes\"", "VELTRACONDUCT"});
    records[4].pearson = std::numeric_limits<double>::quiet_NaN();
    // -1/3 has no short decimal form, so it reads back equal only if the CSV writes enough digits.
    records[5].pearson = -1.0 / 3.0;
    records[6].raw = ChannelValues{};
    (*records[6].raw)[31] = 0xFFFF;
    // Every bit set tests the widest values of above and setup.
    records[7].above = 0xFFFFFFFFu;
    records[7].setup = ~0ull;
    store->insert(records);

    std::ostringstream csv;
    {
        CsvRecordWriter writer(csv);
        // csv is read only after the writer's scope has ended.
        store->forEach({}, [&](const TestRecord& r) { writer.write(r); });
    }
    std::istringstream in(csv.str());
    const std::vector<TestRecord> back = ReadRecordsCsv(in);
    ASSERT_EQ(back.size(), records.size());
    for (std::size_t i = 0; i < records.size(); ++i) {
        if (i == 4) {  // NaN is no value equal to itself
            EXPECT_TRUE(back[i].pearson && std::isnan(*back[i].pearson));
            // Copies with pearson cleared still compare every other field.
            TestRecord a = records[i], b = back[i];
            a.pearson.reset();
            b.pearson.reset();
            EXPECT_TRUE(SameRecord(a, b));
            continue;
        }
        EXPECT_TRUE(SameRecord(back[i], records[i])) << "record " << i;
    }
}

TEST(RecordExport, CsvHeaderAndOneLineAsTheReadmeStatesThem) {
    std::ostringstream csv;
    {
        CsvRecordWriter writer(csv);
        TestRecord r = sampleRecord(1);  // FAIL at head (1, 0)
        writer.write(r);
    }
    std::istringstream lines(csv.str());
    std::string header, line;
    std::getline(lines, header);
    std::getline(lines, line);
    // A prefix test: the fixed columns come first, then raw_0 onward, and the last column is
    // checked by its suffix.
    EXPECT_EQ(header.rfind("time,serial_number,device_type,row,col,verdict,above,below,pearson,"
                           "setup,raw_0,raw_1,",
                           0),
              0u)
        << header;
    // The last 7 characters are ",raw_31", which also shows that no column follows it.
    EXPECT_EQ(header.substr(header.size() - 7), ",raw_31");
    // Expected fields for sampleRecord(1): the above list is space-separated, pearson has full
    // precision, and setup is in hexadecimal.
    const std::string start =
        "2026-12-12T22:23:03.046Z,VTSIM-2023-000001,VELTRACONDUCTPLU,1,0,FAIL,0 7 31,8,"
        "0.9987299000000001,3c6ef372fe94f82a,3001,3041,";
    EXPECT_EQ(line.rfind(start, 0), 0u) << line;
    // The line ends with raw_31's value, the last 5 characters.
    EXPECT_EQ(line.substr(line.size() - 5), ",4241");
}

TEST(RecordExport, JsonHasTheSameFields) {
    std::ostringstream json;
    {
        JsonRecordWriter writer(json);
        writer.write(sampleRecord(3));  // NODATA: no values, no coefficient
    }
    // A NODATA record has empty arrays, a null coefficient, and null raw values.
    EXPECT_NE(json.str().find("\"verdict\":\"NODATA\",\"above\":[],\"below\":[],\"pearson\":null"),
              std::string::npos)
        << json.str();
    EXPECT_NE(json.str().find("\"raw\":null"), std::string::npos);
}

TEST(RecordExport, RefusesTextThatIsNotItsOwn) {
    // Empty text, a header that is not the record header, and a one-column header followed by a
    // three-field row must each throw.
    for (const char* text : {"", "a,b\n", "time\n1,2,3\n"}) {
        std::istringstream in(text);
        EXPECT_THROW(ReadRecordsCsv(in), std::runtime_error) << text;
    }
}

}  // namespace
}  // namespace veltra
