#pragma once
// What the update check's tests share: libcurl started once, a folder of
// their own, short time-outs, and reading what a folder holds.

#include <curl/curl.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "tools/update/curl_http_client.h"

namespace veltra::update::testing {

class CurlEnvironment final : public ::testing::Environment {
public:
    void SetUp() override { ASSERT_EQ(curl_global_init(CURL_GLOBAL_ALL), CURLE_OK); }
    void TearDown() override { curl_global_cleanup(); }
};

// A new folder under the temporary directory, removed with its contents.
class TempFolder {
public:
    TempFolder() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "veltra-update-test-XXXXXX").string();
        path_ = ::mkdtemp(pattern.data());
    }
    ~TempFolder() {
        std::error_code error;
        std::filesystem::remove_all(path_, error);
    }
    const std::filesystem::path& path() const { return path_; }
    std::string operator/(const std::string& name) const { return (path_ / name).string(); }

    // The names in the folder (hidden ones included).
    std::set<std::string> names() const {
        std::set<std::string> found;
        for (const auto& entry : std::filesystem::directory_iterator(path_)) {
            found.insert(entry.path().filename().string());
        }
        return found;
    }

private:
    std::filesystem::path path_;
};

inline std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Short enough for tests; the retry still waits its back-off.
inline CurlTimeouts quickTimeouts() {
    CurlTimeouts t;
    t.connect = std::chrono::milliseconds(2000);
    t.connectBackOff = std::chrono::milliseconds(300);
    t.lowSpeedTime = std::chrono::seconds(1);
    return t;
}

}  // namespace veltra::update::testing
