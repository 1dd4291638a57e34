#pragma once
// A Bilingual text (device/language.h) as a QString in the language in force.

#include <QString>

#include "device/language.h"

namespace veltra {

inline QString textIn(const Bilingual& text, Language language) {
    const std::string_view chosen = text.in(language);
    return QString::fromUtf8(chosen.data(), static_cast<qsizetype>(chosen.size()));
}

}  // namespace veltra
