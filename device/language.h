#pragma once
// The language of the program's texts: a bit of the tester's ConfigRecord (flags
// bit 6: 1 English, 0 Chinese), read at the moment a text is shown. Each feature
// keeps its texts as a table of Bilingual entries and picks one with the
// language in force; nothing passes a bool for it.

#include <string_view>

#include "device/device_records.h"

namespace veltra {

enum class Language { English, Chinese };

inline Language languageOf(const ConfigRecord& config) {
    return config.english() ? Language::English : Language::Chinese;
}

// One text in both languages, UTF-8.
struct Bilingual {
    std::string_view english;
    std::string_view chinese;

    constexpr std::string_view in(Language language) const {
        return language == Language::English ? english : chinese;
    }
};

}  // namespace veltra
