/*
 * Parses the records options of the command line and runs the records and yield commands, which
 * read the test records database and need no tester. takeRecordsOption takes an option and its
 * value out of argv, checkRecordsOptions rejects options given to the wrong command, and
 * prepareRecords turns the strings into a RecordsRequest, throwing UsageError on bad input.
 * runRecords streams the matching records as CSV or JSON and runYield prints a yield table; both
 * turn a RecordStoreError into kExitRecords. recordNoticeText and recordsHelp give the texts the
 * monitor and the help print.
 */
#include "cli/records_command.h"

#include <ostream>

#include "cli/command_line.h"
#include "engine/channel_state.h"
#include "records/record_export.h"
#include "records/time_text.h"

namespace veltra::cli {

namespace {

// The slot of a valued option by its name; nullptr for any other, which takeRecordsOption reports
// as not its option.
std::optional<std::string>* field(RecordsOptions& o, const std::string& name) {
    if (name == "--since") return &o.since;
    if (name == "--until") return &o.until;
    if (name == "--head") return &o.head;
    if (name == "--format") return &o.format;
    return nullptr;
}

// what names the option in the error message; the result is in milliseconds, as ParseUtcTime gives
// it.
std::int64_t parseTime(const std::string& text, const char* what) {
    const std::optional<std::int64_t> ms = ParseUtcTime(text);
    if (!ms) {
        throw UsageError(std::string(what) + ": '" + text +
                         "' is not a time; give UTC as YYYY-MM-DD[THH:MM[:SS[.mmm]]][Z]");
    }
    return *ms;
}

}  // namespace

bool takeRecordsOption(const std::vector<std::string>& argv, std::size_t& i,
                       RecordsOptions& options) {
    const std::string& arg = argv[i];
    // Only the bare form matches: --record=x finds no field and is left to the caller.
    if (arg == "--record") {
        options.record = true;
        return true;
    }
    // Both --head=2,3 and --head 2,3 are taken; the second form consumes the next argument by
    // advancing i.
    const auto eq = arg.find('=');
    const std::string name = arg.substr(0, eq);
    std::optional<std::string>* target = field(options, name);
    if (target == nullptr) return false;
    if (eq != std::string::npos) {
        *target = arg.substr(eq + 1);
    } else if (i + 1 < argv.size()) {
        *target = argv[++i];
    } else {
        // A valued option last on the line with no = has no value to take.
        throw UsageError(name + " needs a value");
    }
    // An option given twice keeps the later value.
    return true;
}

void checkRecordsOptions(const std::string& command, const RecordsOptions& o) {
    if (o.record && command != "monitor") throw UsageError("--record is an option of monitor only");
    const bool records = command == "records";
    const bool yield = command == "yield";
    // Only one offending option is named, checked in the order --until, --head, --format.
    if ((o.until || o.head || o.format) && !records) {
        throw UsageError(std::string(o.until  ? "--until"
                                     : o.head ? "--head"
                                              : "--format") +
                         " is an option of records only");
    }
    if (o.since && !records && !yield) {
        throw UsageError("--since is an option of records and yield only");
    }
}

RecordsRequest prepareRecords(const std::string& command, const RecordsOptions& o) {
    checkRecordsOptions(command, o);
    RecordsRequest r;
    if (o.since) r.query.sinceMs = parseTime(*o.since, "--since");
    if (o.until) r.query.untilMs = parseTime(*o.until, "--until");
    // E.g. 2,3 gives row 2 and column 3; each is bounded by the layout limits, 0 to kMaxHeadRows -
    // 1 and 0 to kMaxHeadCols - 1.
    if (o.head) {
        const std::string& h = *o.head;
        const auto comma = h.find(',');
        if (comma == std::string::npos) throw UsageError("--head: give ROW,COL (0 0 is 0,0)");
        r.query.row = static_cast<int>(parseNumber(h.substr(0, comma), 0, kMaxHeadRows - 1, "row"));
        r.query.col =
            static_cast<int>(parseNumber(h.substr(comma + 1), 0, kMaxHeadCols - 1, "column"));
    }
    // Without --format the request keeps its default format.
    if (o.format) {
        if (*o.format == "csv") {
            r.format = RecordsFormat::Csv;
        } else if (*o.format == "json") {
            r.format = RecordsFormat::Json;
        } else {
            throw UsageError("--format: '" + *o.format + "' is neither csv nor json");
        }
    }
    return r;
}

namespace {

// nullptr and a note when there is no database yet; throws RecordStoreError.
std::unique_ptr<RecordStore> openRecords(const std::string& path, std::ostream& err) {
    // An empty path is thrown as a store error, so both commands report it with kExitRecords.
    if (path.empty()) {
        throw RecordStoreError("no folder for the records: neither XDG_DATA_HOME nor HOME is set",
                               false);
    }
    std::unique_ptr<RecordStore> store = RecordStore::openForReading(path);
    // A database that does not exist yet is not an error: a null store and a note.
    if (!store) err << "veltractl: no test records yet (" << path << ")\n";
    return store;
}

int failed(const RecordStoreError& e, std::ostream& err) {
    err << "veltractl: test records: " << e.what() << "\n";
    return kExitRecords;
}

}  // namespace

int runRecords(const RecordsRequest& request, const std::string& path, std::ostream& out,
               std::ostream& err) {
    try {
        const std::unique_ptr<RecordStore> store = openRecords(path, err);
        if (request.format == RecordsFormat::Csv) {
            CsvRecordWriter csv(out);
            // The writer is created even without a database, so an empty result still goes through
            // it.
            if (store) store->forEach(request.query, [&](const TestRecord& r) { csv.write(r); });
        } else {
            JsonRecordWriter json(out);
            if (store) store->forEach(request.query, [&](const TestRecord& r) { json.write(r); });
        }
        out.flush();
    } catch (const RecordStoreError& e) {
        return failed(e, err);
    }
    return 0;
}

int runYield(const RecordsRequest& request, const std::string& path, std::ostream& out,
             std::ostream& err) {
    try {
        const std::unique_ptr<RecordStore> store = openRecords(path, err);
        if (!store) {
            // With no database the table comes from an empty counter, starting at --since or at 0.
            WriteYieldTable(YieldCounter().table(request.query.sinceMs.value_or(0)), out);
            return 0;
        }
        // Without --since the yield counts from the store's counters reset time.
        const std::int64_t since = request.query.sinceMs.value_or(store->countersResetMs());
        WriteYieldTable(store->loadYield(since).table(since), out);
    } catch (const RecordStoreError& e) {
        return failed(e, err);
    }
    return 0;
}

// The texts for the record writer's notices, which the monitor prefixes and prints.
std::string recordNoticeText(const RecordNotice& n) {
    switch (n.kind) {
        case RecordNotice::Kind::SetAside:
            return "the database was damaged; it was moved to " + n.detail +
                   " and a new one started";
        case RecordNotice::Kind::Removed:
            return n.detail +
                   " was deleted or replaced while in use; records go on into the "
                   "database now at that path";
        case RecordNotice::Kind::CannotWrite:
            return "records cannot be stored (" + n.detail + "); they are kept and tried again";
        case RecordNotice::Kind::WritingAgain: return "records are stored again";
        case RecordNotice::Kind::Dropped:
            return std::to_string(n.dropped) +
                   " records lost so far: the disk fell behind or could not be written";
    }
    // A kind not listed gives an empty text.
    return {};
}

std::string recordsHelp() {
    return "Options of records, yield and monitor:\n"
           "  --since TIME    records at or after TIME (yield: instead of the counters' reset)\n"
           "  --until TIME    records before TIME\n"
           "  --head R,C      records of head row R, column C (0-based) only\n"
           "  --format csv|json\n"
           "                  records' output (default csv; columns in the README)\n"
           "  --record        monitor: keeps test records as the window does\n"
           "  TIME is UTC: YYYY-MM-DD, YYYY-MM-DDTHH:MM, YYYY-MM-DDTHH:MM:SS or\n"
           "  YYYY-MM-DDTHH:MM:SS.mmm, a space for the T and a final Z allowed\n"
           "  (2026-12-12T08:00:00Z).\n";
}

}  // namespace veltra::cli
