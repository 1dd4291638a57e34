// One run on an image file, for the test of two runs at once: attaches the
// image (saying "waiting" when another run holds it, "attached" once it is in),
// waits for a line on standard input, writes one register, and exits.
//
//   image_writer IMAGE REGISTER BYTE

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>

#include "device/usb_channel.h"
#include "sim/simulated_tester.h"

int main(int argc, char** argv) {
    using namespace veltra;
    if (argc != 4) {
        std::fprintf(stderr, "usage: image_writer IMAGE REGISTER BYTE\n");
        return 2;
    }
    auto tester = std::make_shared<sim::SimulatedTester>(sim::TesterImage::singleBoard());
    std::string error;
    const bool attached = tester->attachImage(argv[1], error, [](const auto&) {
        std::printf("waiting\n");
        std::fflush(stdout);
    });
    if (!attached) {
        std::fprintf(stderr, "image_writer: %s\n", error.c_str());
        return 1;
    }
    std::printf("attached\n");
    std::fflush(stdout);
    std::string go;
    std::getline(std::cin, go);

    Payload payload{};
    payload.fill(static_cast<std::uint8_t>(std::strtoul(argv[3], nullptr, 0)));
    tester->receive({0xAA, 0x55, CMD_WRITE_REGISTER});
    tester->receive({static_cast<std::uint8_t>(std::strtoul(argv[2], nullptr, 0))});
    tester->receive(payload);
    if (!tester->lastImageError().empty()) {
        std::fprintf(stderr, "image_writer: %s\n", tester->lastImageError().c_str());
        return 1;
    }
    return 0;
}
