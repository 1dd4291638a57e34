/*
 * Implements ChannelState's per-head access. Every accessor maps (row, col) through head(), which
 * returns null out of range, and then copies into or out of the record under that head's mutex.
 * Writers increment the head's version with release ordering while still holding the lock, and
 * version() reads it with acquire ordering. The individual setters skip the increment when nothing
 * would change, so the version count follows real edits. The grid size is read from the atomic
 * GUIROW/GUICOL fields.
 */
#include "engine/channel_state.h"

#include <algorithm>

namespace veltra {

// Display position i shows channel i; for example, order[3] == 3. This is the default for
// BoardRecord::order.
ChannelBytes identityOrder() {
    ChannelBytes order{};
    for (int i = 0; i < kHeadChannels; ++i)
        order[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i);
    return order;
}

// Storage is [col][row], so the column selects the outer array even though row comes first in the
// arguments.
ChannelState::Head* ChannelState::head(int row, int col) {
    return inRange(row, col) ? &heads_[static_cast<std::size_t>(col)][static_cast<std::size_t>(row)]
                             : nullptr;
}

const ChannelState::Head* ChannelState::head(int row, int col) const {
    return inRange(row, col) ? &heads_[static_cast<std::size_t>(col)][static_cast<std::size_t>(row)]
                             : nullptr;
}

BoardRecord ChannelState::snapshot(int row, int col) const {
    const Head* h = head(row, col);
    // Out of range returns a default BoardRecord (identity order, view range 0..8000) rather than
    // signalling an error.
    if (!h) return {};
    std::lock_guard lock(h->lock);
    return h->record;
}

void ChannelState::update(int row, int col, const std::function<void(BoardRecord&)>& edit) {
    Head* h = head(row, col);
    if (!h) return;
    std::lock_guard lock(h->lock);
    // edit runs while the lock is held. The version is bumped even if edit changed nothing;
    // updateIf is the variant that avoids that.
    edit(h->record);
    h->version.fetch_add(1, std::memory_order_release);
}

bool ChannelState::updateIf(int row, int col, const std::function<bool(BoardRecord&)>& edit) {
    Head* h = head(row, col);
    if (!h) return false;
    std::lock_guard lock(h->lock);
    const bool changed = edit(h->record);
    if (changed) h->version.fetch_add(1, std::memory_order_release);
    return changed;
}

void ChannelState::setRawData(int row, int col, const ChannelValues& values) {
    Head* h = head(row, col);
    if (!h) return;
    std::lock_guard lock(h->lock);
    h->record.rawData = values;
    // Clearing noData here makes the head judgeable again from these values.
    h->record.noData = false;
    h->version.fetch_add(1, std::memory_order_release);
}

void ChannelState::setNoData(int row, int col) {
    Head* h = head(row, col);
    if (!h) return;
    std::lock_guard lock(h->lock);
    // Already without data: no bump, so repeated unanswered readings do not mark the head as
    // changed again.
    if (h->record.noData) return;
    h->record.noData = true;
    h->version.fetch_add(1, std::memory_order_release);
}

void ChannelState::setExcessMarks(int row, int col, const ChannelBytes& marks) {
    Head* h = head(row, col);
    if (!h) return;
    std::lock_guard lock(h->lock);
    // Identical marks skip the bump. Clearing an already clear head therefore costs the painter
    // nothing.
    if (h->record.excessMark == marks) return;
    h->record.excessMark = marks;
    h->version.fetch_add(1, std::memory_order_release);
}

void ChannelState::setPearsonR(int row, int col, double r) {
    Head* h = head(row, col);
    if (!h) return;
    std::lock_guard lock(h->lock);
    // The version is not bumped, so storing a coefficient on its own does not mark the head as
    // changed for the painter.
    h->record.pearsonR = r;
}

std::uint64_t ChannelState::version(int row, int col) const {
    const Head* h = head(row, col);
    // A head out of range reports version 0.
    return h ? h->version.load(std::memory_order_acquire) : 0;
}

// GUIROW/GUICOL are plain atomics that can be stored with any value. For example, 9 gives 8 rows
// and -1 gives 0, so loops over rows() and cols() stay within the 8 x 8 records.
int ChannelState::rows() const { return std::clamp(GUIROW.load(), 0, kMaxHeadRows); }
int ChannelState::cols() const { return std::clamp(GUICOL.load(), 0, kMaxHeadCols); }

}  // namespace veltra
