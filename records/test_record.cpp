/*
 * Builds test records from judged heads, and compares records, names verdicts and fingerprints
 * head set-ups. MakeTestRecord fills a record from one head: SetupFingerprint hashes the set-up,
 * and ChannelsAbove and ChannelsBelow give the out-of-limit bits. VerdictText and VerdictFromText
 * map verdicts to their stored text and back.
 */
#include "records/test_record.h"

#include <bit>
#include <cstring>

namespace veltra {

bool SameRecord(const TestRecord& a, const TestRecord& b) {
    // A record without a tester compares like one with an empty identity, so a null pointer and a
    // default identity count as equal.
    const TesterIdentity none;
    const TesterIdentity& ta = a.tester ? *a.tester : none;
    const TesterIdentity& tb = b.tester ? *b.tester : none;
    return a.timeMs == b.timeMs && ta == tb && a.row == b.row && a.col == b.col &&
           a.verdict == b.verdict && a.above == b.above && a.below == b.below &&
           a.pearson == b.pearson && a.raw == b.raw && a.setup == b.setup;
}

const char* VerdictText(HeadVerdict verdict) {
    switch (verdict) {
        case HeadVerdict::Pass: return "PASS";
        case HeadVerdict::Fail: return "FAIL";
        case HeadVerdict::Load: return "LOAD";
        case HeadVerdict::NoData: return "NODATA";
    }
    // Reached only for a value outside the four enumerators, such as an integer cast to
    // HeadVerdict.
    return "NODATA";
}

std::optional<HeadVerdict> VerdictFromText(std::string_view text) {
    // Each verdict's own text is tried in turn, so the mapping back is the exact inverse of
    // VerdictText; the match is case-sensitive.
    for (HeadVerdict v :
         {HeadVerdict::Pass, HeadVerdict::Fail, HeadVerdict::Load, HeadVerdict::NoData}) {
        if (text == VerdictText(v)) return v;
    }
    return std::nullopt;
}

namespace {

class Fnv1a {
public:
    // One FNV-1a step: XOR the byte into the hash, then multiply by the 64-bit FNV prime, wrapping
    // modulo 2^64.
    void byte(std::uint8_t b) {
        hash_ ^= b;
        hash_ *= 0x100000001b3ull;
    }
    void le16(std::uint16_t v) {
        byte(static_cast<std::uint8_t>(v & 0xFF));
        byte(static_cast<std::uint8_t>(v >> 8));
    }
    void le64(std::uint64_t v) {
        for (int i = 0; i < 8; ++i) byte(static_cast<std::uint8_t>(v >> (8 * i)));
    }
    std::uint64_t value() const { return hash_; }

private:
    std::uint64_t hash_ = 0xcbf29ce484222325ull;
};

}  // namespace

std::uint64_t SetupFingerprint(const BoardRecord& head) {
    Fnv1a h;
    for (const ChannelValues* values :
         {&head.REFERENCE, &head.THRESHOLD_HIGH, &head.THRESHOLD_LOW}) {
        // Each 16-bit value goes in low byte first, so the fingerprint does not depend on the
        // host's byte order.
        for (std::uint16_t v : *values) h.le16(v);
    }
    for (std::uint8_t m : head.MASK) h.byte(m);
    h.byte(head.PEARSONEN);
    // The threshold's bit pattern is hashed, not its value, so 0.0 and -0.0 give different
    // fingerprints.
    h.le64(std::bit_cast<std::uint64_t>(head.PEARSONTHRES));
    return h.value();
}

std::uint32_t ChannelsAbove(const BoardRecord& head) {
    std::uint32_t bits = 0;
    for (std::size_t ch = 0; ch < kHeadChannels; ++ch) {
        // A masked channel (nonzero MASK) never sets a bit. Channel 3 reading above its limit
        // gives 1u << 3 = 0x8.
        if (head.MASK[ch] == 0 && head.rawData[ch] > head.THRESHOLD_HIGH[ch]) bits |= 1u << ch;
    }
    return bits;
}

std::uint32_t ChannelsBelow(const BoardRecord& head) {
    std::uint32_t bits = 0;
    for (std::size_t ch = 0; ch < kHeadChannels; ++ch) {
        if (head.MASK[ch] == 0 && head.rawData[ch] < head.THRESHOLD_LOW[ch]) bits |= 1u << ch;
    }
    return bits;
}

TestRecord MakeTestRecord(const JudgedHead& head, std::int64_t timeMs,
                          std::shared_ptr<const TesterIdentity> tester) {
    TestRecord record;
    record.timeMs = timeMs;
    record.tester = std::move(tester);
    record.row = head.row;
    record.col = head.col;
    record.verdict = head.verdict;
    record.setup = SetupFingerprint(head.record);
    // The Pearson coefficient is kept only while the head's Pearson test is on.
    if (head.record.PEARSONEN != 0) record.pearson = head.record.pearsonR;
    // Without data the values are an older reading's: neither they nor what
    // they would show belong to this record.
    if (head.verdict != HeadVerdict::NoData) {
        record.raw = head.record.rawData;
        record.above = ChannelsAbove(head.record);
        record.below = ChannelsBelow(head.record);
    } else {
        // NO DATA also clears a Pearson value set just above; raw stays none and above and below
        // stay 0.
        record.pearson.reset();
    }
    return record;
}

}  // namespace veltra
