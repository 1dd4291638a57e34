#pragma once
// The program's own version: the project's version, four numbers, compiled in.

#include <cstdint>

namespace veltra::about {

struct ProgramVersion {
    std::uint16_t major;
    std::uint16_t minor;
    std::uint16_t patch;
    std::uint16_t build;
};

ProgramVersion programVersion();

}  // namespace veltra::about
