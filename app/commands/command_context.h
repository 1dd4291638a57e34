#pragma once
// What a command or a dialog works with: the device object, the channel state,
// the connection's session, the prompts, the long-work runner, the language in
// force and the owner widget for its windows. Built by the main window for each
// command it runs; dialogs borrow all of it for their own lifetime and never
// reach into the main window.
//
// GUI thread only. Device work goes through the device layer's transactions
// (device/usb_channel.h, device/command_transfers.h); nothing here takes a
// device lock by hand. Sequences longer than a moment go to the runner.

#include <atomic>
#include <cstdint>

#include "device/language.h"
#include "device/usb_channel.h"
#include "engine/channel_state.h"
#include "engine/raw_data_hold.h"

class QWidget;

namespace veltra {

class DeviceWorkRunner;
class Prompts;
class TesterSession;

struct CommandContext {
    CUSBChannel& device;
    ChannelState& state;
    TesterSession& session;
    Prompts& prompts;
    DeviceWorkRunner& runner;
    // Keeps the acquisition from storing readings while work switches boards.
    RawDataHold& rawDataHold;
    // The delay counter's count of trigger cycles (the acquisition counts it).
    std::atomic<std::int64_t>& delayCount;
    // Parent of the command's dialogs and message boxes.
    QWidget* owner = nullptr;
    Language language = Language::Chinese;
    // The head the command is for: the head under the mouse for context-menu
    // commands (always within the grid in use and the 8 x 8 records), else (0, 0).
    int row = 0;
    int col = 0;
};

}  // namespace veltra
