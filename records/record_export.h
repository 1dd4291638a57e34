#pragma once
// Test records as text for the factory's systems, and the yield table.
//
// CSV (RFC 4180, LF line ends, a header line): time, serial_number,
// device_type, row, col, verdict, above, below, pearson, setup, raw_0 ..
// raw_31. time as UtcTimeText; above / below the channel numbers separated by
// spaces; pearson empty when the head's Pearson test is off (shortest text that
// reads back to the same double; "nan" when it could not be computed); setup 16
// hex digits; raw_n empty for NODATA. Fields with a comma, quote or line break
// are quoted.
//
// JSON: an array of objects with the same names; above, below and raw as
// arrays (raw null for NODATA), pearson null when off.

#include <iosfwd>
#include <string>
#include <vector>

#include "records/test_record.h"
#include "records/yield.h"

namespace veltra {

class CsvRecordWriter {
public:
    explicit CsvRecordWriter(std::ostream& out);  // writes the header
    void write(const TestRecord& record);

private:
    std::ostream& out_;
};

class JsonRecordWriter {
public:
    explicit JsonRecordWriter(std::ostream& out);  // opens the array
    ~JsonRecordWriter();                           // closes it
    void write(const TestRecord& record);

private:
    std::ostream& out_;
    bool first_ = true;
};

// Reads what CsvRecordWriter wrote. Throws std::runtime_error naming the line
// for anything else.
std::vector<TestRecord> ReadRecordsCsv(std::istream& in);

// The per-head table: row, col, pass, fail, load, nodata, pass rate, the rate
// over the last records, and a "*" for marked heads.
void WriteYieldTable(const YieldTable& table, std::ostream& out);

}  // namespace veltra
