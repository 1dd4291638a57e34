#include "sim/command_framer.h"

#include "device/usb_channel.h"

namespace veltra::sim {

namespace {

struct Shape {
    bool known = false;
    bool parameters = false;
    bool data = false;
};

Shape shapeOf(std::uint8_t code) {
    switch (code) {
        case CMD_POLL_STATUS:
        case CMD_READ_REGISTER:
        case CMD_READ_MEMORY: return {true, true, false};
        case CMD_WRITE_REGISTER:
        case CMD_WRITE_MEMORY: return {true, true, true};
        case CMD_WRITE_IO_BLOCK: return {true, false, true};
        case CMD_READ_IO_BLOCK:
        case CMD_READ_RAW_DATA:
        case CMD_WRITE_REGISTER_BITS:
        case CMD_SELECT_BOARD:
        case CMD_RESTART_DEVICE:
        case CMD_READ_FIRMWARE_INFO: return {true, false, false};
        default: return {};
    }
}

}  // namespace

std::optional<Command> CommandFramer::feed(const Payload& payload) {
    switch (stage_) {
        case Stage::Idle: {
            if (payload[0] != 0xAA || payload[1] != 0x55) return std::nullopt;
            const Shape shape = shapeOf(payload[2]);
            if (!shape.known) return std::nullopt;
            pending_ = Command{};
            pending_.code = payload[2];
            pending_.header = payload;
            if (shape.parameters) {
                stage_ = Stage::Parameters;
            } else if (shape.data) {
                stage_ = Stage::Data;
            } else {
                return pending_;
            }
            return std::nullopt;
        }
        case Stage::Parameters:
            pending_.parameters = payload;
            if (shapeOf(pending_.code).data) {
                stage_ = Stage::Data;
                return std::nullopt;
            }
            stage_ = Stage::Idle;
            return pending_;
        case Stage::Data:
            pending_.data = payload;
            stage_ = Stage::Idle;
            return pending_;
    }
    return std::nullopt;
}

}  // namespace veltra::sim
