/*
 * Turns test records into CSV or JSON text, reads that CSV back into records, and prints the
 * per-head yield table. Both writers use the same field helpers (channel lists, shortest doubles,
 * 16-digit hex setup, time text), so they carry the same values. CsvRecordWriter writes its header
 * in the constructor and one line per write. JsonRecordWriter opens the array in its constructor
 * and must be destroyed to close it. ReadRecordsCsv reverses CsvRecordWriter, using splitCsv and
 * strict parsers that throw std::runtime_error naming the line.
 */
#include "records/record_export.h"

#include <charconv>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <istream>
#include <limits>
#include <ostream>
#include <stdexcept>

#include "records/time_text.h"

namespace veltra {

namespace {

// Gives the channel numbers of the set bits in ascending order: bits 0b101 with a space separator
// give "0 2", and no bits give an empty string.
std::string channelList(std::uint32_t bits, const char* separator) {
    std::string text;
    for (std::size_t ch = 0; ch < kHeadChannels; ++ch) {
        if ((bits & (1u << ch)) == 0) continue;
        if (!text.empty()) text += separator;
        text += std::to_string(ch);
    }
    return text;
}

std::string doubleText(double v) {
    if (std::isnan(v)) return "nan";
    char buf[64];
    // to_chars without a format gives the shortest text that reads back to the same double, which
    // ReadRecordsCsv relies on for pearson.
    const auto result = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, result.ptr);
}

std::string hex64(std::uint64_t v) {
    char buf[20];
    // Always 16 lowercase hex digits with leading zeros; the buffer holds those plus the
    // terminator.
    std::snprintf(buf, sizeof buf, "%016" PRIx64, v);
    return buf;
}

// Quotes only when needed and doubles any inner quote, so a"b becomes "a""b".
std::string csvField(const std::string& text) {
    if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
    std::string quoted = "\"";
    for (char c : text) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    return quoted + "\"";
}

std::string jsonString(const std::string& text) {
    std::string out = "\"";
    // Reading each byte as unsigned char keeps bytes from 0x80 up positive, so they are copied
    // through unchanged instead of being caught by the c < 0x20 test.
    for (unsigned char c : text) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (c < 0x20) {
                    char buf[8];
                    std::snprintf(buf, sizeof buf, "\\u%04x", c);
                    out += buf;
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    return out + "\"";
}

const TesterIdentity& testerOf(const TestRecord& r) {
    // A record without a tester is written with a default-constructed identity, held in a static
    // so the returned reference stays valid.
    static const TesterIdentity kNone;
    return r.tester ? *r.tester : kNone;
}

// time, serial_number, device_type, row, col, verdict, above, below, pearson and setup, which come
// before the per-channel raw columns.
constexpr int kFixedColumns = 10;

// One CSV line into fields; quoted fields may not span lines here (the
// records have no line breaks of their own).
std::vector<std::string> splitCsv(const std::string& line, int lineNumber) {
    std::vector<std::string> fields;
    std::string field;
    bool quoted = false;
    bool wasQuoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (quoted) {
            if (c == '"') {
                if (i + 1 < line.size() && line[i + 1] == '"') {
                    field += '"';
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                field += c;
            }
        } else if (c == '"' && field.empty() && !wasQuoted) {
            quoted = wasQuoted = true;
        } else if (c == ',') {
            fields.push_back(field);
            field.clear();
            wasQuoted = false;
        } else {
            field += c;
        }
    }
    // A quote still open at the end of the line is an error, since fields may not span lines.
    if (quoted) throw std::runtime_error("line " + std::to_string(lineNumber) + ": open quote");
    fields.push_back(field);
    return fields;
}

[[noreturn]] void bad(int line, const std::string& what) {
    throw std::runtime_error("line " + std::to_string(line) + ": " + what);
}

long long integer(const std::string& text, int line, const char* what) {
    long long v = 0;
    // from_chars must consume the whole text: an empty field, a leading plus, spaces or a trailing
    // character all fail with the caller's message.
    const auto r = std::from_chars(text.data(), text.data() + text.size(), v);
    if (r.ec != std::errc() || r.ptr != text.data() + text.size()) bad(line, what);
    return v;
}

std::uint32_t channelBits(const std::string& text, int line) {
    std::uint32_t bits = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        // Numbers are separated by single spaces: an empty text gives no bits, two spaces in a row
        // give an empty number that fails, and a repeated number sets the same bit again.
        const std::size_t end = std::min(text.find(' ', i), text.size());
        const long long ch = integer(text.substr(i, end - i), line, "bad channel number");
        if (ch < 0 || ch >= static_cast<long long>(kHeadChannels)) bad(line, "bad channel number");
        bits |= 1u << ch;
        i = end + 1;
    }
    return bits;
}

}  // namespace

CsvRecordWriter::CsvRecordWriter(std::ostream& out) : out_(out) {
    out_ << "time,serial_number,device_type,row,col,verdict,above,below,pearson,setup";
    // One raw_n column per channel, which makes the kFixedColumns + kHeadChannels count that the
    // reader checks.
    for (std::size_t ch = 0; ch < kHeadChannels; ++ch) out_ << ",raw_" << ch;
    out_ << "\n";
}

void CsvRecordWriter::write(const TestRecord& r) {
    const TesterIdentity& t = testerOf(r);
    std::string line = UtcTimeText(r.timeMs);
    line += "," + csvField(t.serialNumber) + "," + csvField(t.deviceType) + "," +
            std::to_string(r.row) + "," + std::to_string(r.col) + "," + VerdictText(r.verdict) +
            "," + channelList(r.above, " ") + "," + channelList(r.below, " ") + "," +
            (r.pearson ? doubleText(*r.pearson) : std::string()) + "," + hex64(r.setup);
    for (std::size_t ch = 0; ch < kHeadChannels; ++ch) {
        line += ",";
        // A record without raw values (NODATA) still writes every separator, leaving empty fields
        // so the column count stays fixed.
        if (r.raw) line += std::to_string((*r.raw)[ch]);
    }
    out_ << line << "\n";
}

JsonRecordWriter::JsonRecordWriter(std::ostream& out) : out_(out) { out_ << "["; }

// With no records written the output is [] on one line; otherwise the closing bracket goes on its
// own line after the last object.
JsonRecordWriter::~JsonRecordWriter() { out_ << (first_ ? "]\n" : "\n]\n"); }

void JsonRecordWriter::write(const TestRecord& r) {
    const TesterIdentity& t = testerOf(r);
    // Every object starts on a new line, and every object after the first is preceded by a comma.
    out_ << (first_ ? "\n" : ",\n");
    first_ = false;
    out_ << "{\"time\":" << jsonString(UtcTimeText(r.timeMs))
         << ",\"serial_number\":" << jsonString(t.serialNumber)
         << ",\"device_type\":" << jsonString(t.deviceType) << ",\"row\":" << r.row
         << ",\"col\":" << r.col << ",\"verdict\":\"" << VerdictText(r.verdict) << "\",\"above\":["
         << channelList(r.above, ",") << "],\"below\":[" << channelList(r.below, ",")
         << "],\"pearson\":";
    // JSON has no NaN: a coefficient that could not be computed is a string.
    if (!r.pearson) {
        out_ << "null";
    } else if (std::isnan(*r.pearson)) {
        out_ << "\"nan\"";
    } else {
        out_ << doubleText(*r.pearson);
    }
    out_ << ",\"setup\":\"" << hex64(r.setup) << "\",\"raw\":";
    if (r.raw) {
        out_ << "[";
        for (std::size_t ch = 0; ch < kHeadChannels; ++ch) out_ << (ch ? "," : "") << (*r.raw)[ch];
        out_ << "]";
    } else {
        out_ << "null";
    }
    out_ << "}";
}

std::vector<TestRecord> ReadRecordsCsv(std::istream& in) {
    std::vector<TestRecord> records;
    std::string line;
    int number = 0;
    if (!std::getline(in, line)) throw std::runtime_error("no header line");
    ++number;
    // Only the header's field count is checked, not its column names.
    if (splitCsv(line, number).size() != kFixedColumns + kHeadChannels)
        bad(number, "not the header");
    std::shared_ptr<const TesterIdentity> last;
    while (std::getline(in, line)) {
        ++number;
        // Stripping a CR makes CRLF files read the same as LF ones; blank lines are skipped but
        // still counted, so error line numbers stay right.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) continue;
        const std::vector<std::string> f = splitCsv(line, number);
        if (f.size() != kFixedColumns + kHeadChannels) bad(number, "wrong number of fields");
        TestRecord r;
        const auto time = ParseUtcTime(f[0]);
        if (!time) bad(number, "bad time");
        r.timeMs = *time;
        TesterIdentity tester{f[1], f[2]};
        // Consecutive records with the same tester share one identity object and a change starts a
        // new one, so the reader always sets tester, even for records written without one.
        if (!last || *last != tester) last = std::make_shared<const TesterIdentity>(tester);
        r.tester = last;
        r.row = static_cast<int>(integer(f[3], number, "bad row"));
        r.col = static_cast<int>(integer(f[4], number, "bad column"));
        const auto verdict = VerdictFromText(f[5]);
        if (!verdict) bad(number, "bad verdict");
        r.verdict = *verdict;
        r.above = channelBits(f[6], number);
        r.below = channelBits(f[7], number);
        // The three pearson forms mirror the writer: "nan" for a coefficient that could not be
        // computed, empty for a test that is off, and otherwise a double that must fill the whole
        // field.
        if (f[8] == "nan") {
            r.pearson = std::numeric_limits<double>::quiet_NaN();
        } else if (!f[8].empty()) {
            double v = 0;
            const auto res = std::from_chars(f[8].data(), f[8].data() + f[8].size(), v);
            if (res.ec != std::errc() || res.ptr != f[8].data() + f[8].size()) {
                bad(number, "bad pearson");
            }
            r.pearson = v;
        }
        std::uint64_t setup = 0;
        const auto res = std::from_chars(f[9].data(), f[9].data() + f[9].size(), setup, 16);
        // Requires exactly 16 hex digits, all consumed; a 0x prefix stops the parse at the x and
        // fails.
        if (f[9].size() != 16 || res.ec != std::errc() || res.ptr != f[9].data() + 16) {
            bad(number, "bad setup");
        }
        r.setup = setup;
        // Only the first raw field decides NODATA: when it is empty the other raw fields are not
        // read; otherwise each must be an integer in 0..65535.
        if (!f[kFixedColumns].empty()) {
            ChannelValues raw{};
            for (std::size_t ch = 0; ch < kHeadChannels; ++ch) {
                const long long v = integer(f[kFixedColumns + ch], number, "bad raw value");
                if (v < 0 || v > 0xFFFF) bad(number, "bad raw value");
                raw[ch] = static_cast<std::uint16_t>(v);
            }
            r.raw = raw;
        }
        records.push_back(std::move(r));
    }
    return records;
}

void WriteYieldTable(const YieldTable& table, std::ostream& out) {
    out << "counters since: "
        << (table.sinceMs > 0 ? UtcTimeText(table.sinceMs) : "the first record") << "\n";
    // Rates are fractions printed with one decimal, so 0.9876 prints as 98.8%; a missing rate
    // prints -.
    auto percent = [](const std::optional<double>& rate) {
        if (!rate) return std::string("-");
        char buf[16];
        std::snprintf(buf, sizeof buf, "%.1f%%", *rate * 100.0);
        return std::string(buf);
    };
    char line[160];
    std::snprintf(line, sizeof line, "%-5s %-5s %8s %8s %8s %8s %9s %9s\n", "row", "col", "pass",
                  "fail", "load", "nodata", "rate", "last 50");
    out << line;
    for (const HeadYield& h : table.heads) {
        std::snprintf(line, sizeof line,
                      "%-5d %-5d %8" PRIu64 " %8" PRIu64 " %8" PRIu64 " %8" PRIu64 " %9s %9s%s\n",
                      h.row, h.col, h.pass, h.fail, h.load, h.noData, percent(h.passRate).c_str(),
                      percent(h.recentRate).c_str(), h.marked ? "  *" : "");
        out << line;
    }
    out << "grid average over the last 50: " << percent(table.recentAverage) << "\n";
    // The grid average line is printed even when there are no heads, and this note follows it.
    if (table.heads.empty()) out << "no records\n";
}

}  // namespace veltra
