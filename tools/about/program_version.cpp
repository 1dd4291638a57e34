#include "tools/about/program_version.h"

namespace veltra::about {

// Packs the four build-time version macros in order, with the tweak number becoming build.
ProgramVersion programVersion() {
    return {VELTRA_VERSION_MAJOR, VELTRA_VERSION_MINOR, VELTRA_VERSION_PATCH, VELTRA_VERSION_TWEAK};
}

}  // namespace veltra::about
