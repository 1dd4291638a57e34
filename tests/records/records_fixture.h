/*
 * Test helpers for the record tests: TempFolder makes a fresh, uniquely named directory under the
 * system temp path and deletes it with all its contents when destroyed. sampleRecord builds a
 * TestRecord whose fields vary with an index n, so tests can tell records apart and check them
 * after a round trip.
 */
#pragma once
// A temporary folder for a test's databases, removed afterwards, and sample
// records with every field set.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "records/test_record.h"

namespace veltra::testing {

class TempFolder {
public:
    TempFolder() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "veltra-records-XXXXXX").string();
        // mkdtemp replaces the XXXXXX in the buffer in place and creates the directory; the
        // filled-in name becomes the folder's path.
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    ~TempFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    // Copies are disabled so two objects never remove the same directory.
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    std::string file(const std::string& name) const { return (path_ / name).string(); }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// The verdict cycles through the first four HeadVerdict values with n % 4. For NoData, raw, above,
// below and pearson stay unset. Example n = 5: raw[ch] = 3005 + 40·ch, above is set because n is
// odd, below is set because 5 % 3 ≠ 0, and pearson is left out because n is a multiple of 5.
inline TestRecord sampleRecord(int n, std::shared_ptr<const TesterIdentity> tester = nullptr) {
    if (!tester) {
        tester = std::make_shared<const TesterIdentity>(
            TesterIdentity{"VTSIM-2023-000001", "VELTRACONDUCTPLU"});
    }
    TestRecord r;
    r.timeMs = 1797114183045 + n;
    r.tester = std::move(tester);
    r.row = n % 8;
    r.col = (n / 8) % 8;
    r.verdict = static_cast<HeadVerdict>(n % 4);
    if (r.verdict != HeadVerdict::NoData) {
        ChannelValues raw{};
        for (std::size_t ch = 0; ch < raw.size(); ++ch) {
            raw[ch] = static_cast<std::uint16_t>(3000 + 40 * ch + static_cast<std::size_t>(n));
        }
        r.raw = raw;
        r.above = n % 2 ? 0x80000081u : 0;
        r.below = n % 3 ? 0x00000100u : 0;
    }
    if (n % 5 != 0 && r.verdict != HeadVerdict::NoData) r.pearson = 0.99873 - n * 1e-7;
    // Using n + 1 keeps the setup for n = 0 nonzero.
    r.setup = 0x9e3779b97f4a7c15ull * static_cast<std::uint64_t>(n + 1);
    return r;
}

}  // namespace veltra::testing
