/*
 * Prints one test head's settings. The device type is read first to pick the family, then the
 * config is loaded, then setting::loadHeadSettings reads the head. Each field group carries its
 * own answered flag, so a group whose read went unanswered prints "(no answer)" while the rest
 * still show. The exit status is kExitNoAnswer unless every group answered.
 */
#include "cli/head_command.h"

#include <cstdio>
#include <ostream>
#include <string>

#include "cli/commands.h"
#include "dialogs/head_settings.h"
#include "dialogs/setting_model.h"

namespace veltra::cli {

namespace {

// The values as decimal numbers separated by single spaces; an empty set gives an empty string.
template <typename Values>
std::string joined(const Values& values) {
    std::string text;
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i) text += ' ';
        text += std::to_string(values[i]);
    }
    return text;
}

// An unanswered read shows as such, never as the head's values.
template <typename Values>
void line(std::ostream& out, const char* name, bool answered, const Values& values) {
    out << name << (answered ? joined(values) : std::string("(no answer)")) << "\n";
}

}  // namespace

int printHeadSettings(CUSBChannel& channel, int row, int col, std::ostream& out,
                      std::ostream& err) {
    IdentityRecord identity;
    if (!channel.ReadIdentity(identity)) {
        err << "veltractl: head (device type): the tester did not answer\n";
        return kExitNoAnswer;
    }
    // The family picks the reads loadHeadSettings makes, so an unknown family stops before any of
    // them, with kExitNoTester.
    const DeviceFamily family = familyOf(identity.deviceType());
    if (family == DeviceFamily::Unknown) {
        err << "veltractl: the tester's device type names neither family; nothing to show\n";
        return kExitNoTester;
    }
    // The config must be loaded before the head's settings are read.
    if (!channel.LoadConfig()) {
        err << "veltractl: head (settings, register 249): the tester did not answer\n";
        return kExitNoAnswer;
    }
    const setting::HeadSettings s = setting::loadHeadSettings(channel, family, row, col);
    const auto& a = s.answered;

    out << "head:              row " << row << ", column " << col;
    if (family == DeviceFamily::MultiBoard) {
        // Only a multi-board tester has a board number to show.
        out << " (board " << int(s.board) << ")\n";
    } else {
        out << " (single board)\n";
    }
    line(out, "REFERENCE:         ", a.reference, s.REFERENCE);
    line(out, "THRESHOLD_HIGH:    ", a.high, s.THRESHOLD_HIGH);
    line(out, "THRESHOLD_LOW:     ", a.low, s.THRESHOLD_LOW);
    line(out, "MASK:              ", a.mask, s.MASK);
    if (a.order) {
        char marker[8];
        // Byte 32 of the order page is printed as the marker in uppercase hex. The first
        // table.size() bytes are printed as the order itself.
        std::snprintf(marker, sizeof marker, "0x%02X", s.orderPage.bytes[32]);
        ChannelBytes table{};
        std::copy_n(s.orderPage.bytes.begin(), table.size(), table.begin());
        out << "order:             " << joined(table) << "\n"
            << "order marker:      " << marker
            << (s.orderPage.inForce() ? " (custom order in force)" : " (not in force)") << "\n";
    } else {
        out << "order:             (no answer)\n";
    }
    if (a.fields) {
        const setting::HeadFields& f = s.fields;
        // TYPE 0 is shown as gaps and any other value as percentage.
        out << "VIEWDATARANGE_MAX: " << f.viewMax << "\n"
            << "VIEWDATARANGE_MIN: " << f.viewMin << "\n"
            << "TYPE:              " << int(f.type) << (f.type != 0 ? " (percentage)" : " (gaps)")
            << "\n"
            << "PERCENTAGE:        " << f.percentage << "\n"
            << "ALLOWEDTHRES_HIGH: " << f.allowedThresHigh << "\n"
            << "ALLOWEDTHRES_LOW:  " << f.allowedThresLow << "\n"
            << "PEARSONEN:         " << (f.pearsonEnabled ? 1 : 0) << "\n"
            << "PEARSONTHRES:      " << setting::pearsonPercentText(f.pearsonThres) << " %\n";
    } else {
        out << "settings block:    (no answer)\n";
    }
    // What was answered is shown, but a script must not take the head as read.
    if (!(a.reference && a.high && a.low && a.mask && a.fields && a.order)) {
        err << "veltractl: head " << row << " " << col
            << ": the tester did not answer every read; those fields show (no answer)\n";
        return kExitNoAnswer;
    }
    return kExitOk;
}

}  // namespace veltra::cli
