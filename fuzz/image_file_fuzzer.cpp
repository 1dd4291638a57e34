// The image file reader against any file contents: malformed images are refused
// with a reason and leave the tester's store as it was; an image that is taken
// is exactly what the writer makes of the store read from it, so nothing a
// reader accepts changes on the next save.
//
// Input: one byte of options, then the file's contents.
//   bit 0: put the right checksum at the end first (reaches past the CRC check)
//   bit 1: read through a file (ImageFile::read) instead of from memory

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "sim/image_file.h"

namespace {

using veltra::sim::ImageFile;
using veltra::sim::TesterStore;

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "image_file_fuzzer: %s\n", what);
    std::abort();
}

TesterStore sentinel() {
    TesterStore store;
    std::fill(store.memory.begin(), store.memory.end(), std::uint8_t{0xA5});
    for (auto& reg : store.registers) reg.fill(0x5A);
    return store;
}

bool readThroughFile(const std::vector<std::uint8_t>& bytes, TesterStore& out, std::string& error) {
    static const int fd = ::memfd_create("image", MFD_CLOEXEC);
    if (fd < 0) fail("memfd_create");
    if (::ftruncate(fd, 0) != 0 ||
        ::pwrite(fd, bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size())) {
        fail("cannot write the image file");
    }
    return ImageFile::read("/proc/self/fd/" + std::to_string(fd), out, error);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::uint8_t options = data[0];
    std::vector<std::uint8_t> bytes(data + 1, data + size);
    if ((options & 1) && bytes.size() >= 4) {
        const std::uint32_t crc = ImageFile::checksum(std::span(bytes).first(bytes.size() - 4));
        for (int i = 0; i < 4; ++i)
            bytes[bytes.size() - 4 + i] = static_cast<std::uint8_t>(crc >> (8 * i));
    }

    const TesterStore before = sentinel();
    TesterStore store = before;
    std::string error;
    const bool taken = (options & 2) ? readThroughFile(bytes, store, error)
                                     : ImageFile::decode(bytes, store, error);
    if (!taken) {
        if (error.empty()) fail("refused without a reason");
        if (!(store == before)) fail("a refused image changed the store");
        return 0;
    }
    if (bytes.size() != ImageFile::kFileSize) fail("took an image of the wrong size");
    if (ImageFile::encode(store) != bytes) fail("a taken image does not write back the same");
    return 0;
}
