// Writes test records through a RecordWriter as fast as it can until it is
// killed. After each flush it prints how many records are committed, so the
// test that kills it knows the least the database must hold.
// Usage: record_writer_victim DATABASE

#include <cstdio>

#include "records/record_writer.h"

using namespace veltra;

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    RecordWriter::Options options;
    options.commitInterval = std::chrono::milliseconds(20);
    RecordWriter writer(argv[1], std::move(options));
    auto tester = std::make_shared<const TesterIdentity>(TesterIdentity{"VICTIM", "VELTRACONDUCT"});
    for (std::int64_t n = 0;; ++n) {
        TestRecord r;
        r.timeMs = n;
        r.tester = tester;
        r.row = static_cast<int>(n % 8);
        r.col = static_cast<int>((n / 8) % 8);
        r.verdict = HeadVerdict::Pass;
        ChannelValues raw;
        raw.fill(static_cast<std::uint16_t>(n & 0xFFFF));
        r.raw = raw;
        r.setup = static_cast<std::uint64_t>(n);
        while (!writer.push(r)) {
        }
        // Every 5000 records: wait for the commit and say so; records keep
        // coming in between, so a kill lands in the middle of a batch.
        if ((n + 1) % 5000 == 0) {
            writer.flush();
            std::printf("%lld\n", static_cast<long long>(n + 1));
            std::fflush(stdout);
        }
    }
}
