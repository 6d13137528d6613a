/*
 * Bytes flow from Push into the stream, then through Hand into one contiguous work buffer that the
 * decoders parse. Positions count from the last Drop, so the bytes held run from heldFrom to
 * heldFrom plus the stream's size, and runsEnd marks how far whole runs of slices reach. Rest and
 * TakeTimeCode work on what Hand moved last, so they follow it.
 */
#include "decoder/decoder_input.h"

#include <algorithm>
#include <new>

#include "syntax/start_code_scan.h"
#include "syntax/start_codes.h"

namespace {

// A picture, GOP, sequence, end, extension or user data code: no slice of
// the run before it is still to come.
bool EndsARunOfSlices(uint32_t code) { return code == kPictureStartCode || code > kLastSliceCode; }

}  // namespace

DecoderInput::DecoderInput() : work(new uint8_t[kInitialWorkCapacity]), workCapacity(kInitialWorkCapacity) {}

void DecoderInput::SetHandover(Handover wanted) {
    // With heldFrom 1000 and 200 bytes held, runsEnd becomes 1200, so none of the unscanned bytes
    // waits for a code.
    if (wanted == Handover::kWholeSliceRuns && handover != wanted) runsEnd = heldFrom + stream.GetSize();
    handover = wanted;
}

void DecoderInput::Push(const uint8_t* payload, int32_t count, int64_t timeCode) {
    if (payload == nullptr || count <= 0) return;
    stream.ReserveTimeCode();
    if (handover == Handover::kAnyBytes) {
        stream.Write(payload, count);
        stream.PushTimeCode(timeCode, count);
        // Only the last four bytes matter here: they let a later scan find a code that began in
        // this push.
        for (int32_t i = std::max(0, count - 4); i < count; ++i) scanState = scanState << 8 | payload[i];
        return;
    }
    // The start codes are noted before the bytes are stored, and dropped
    // again if the bytes cannot be: a failure keeps nothing.
    startCodes.erase(startCodes.begin(), startCodes.begin() + static_cast<ptrdiff_t>(spanFirstCode));
    // The indices shift with the erased entries: first 3 and next 5 become 0 and 2. The last
    // span's codes stay, since Rest still looks them up.
    nextCode -= spanFirstCode;
    spanEndCode -= spanFirstCode;
    spanFirstCode = 0;
    const size_t codesBefore = startCodes.size();
    uint32_t state = scanState;
    int64_t end = runsEnd;
    try {
        NoteStartCodes(payload, count, &state, &end);
        stream.Write(payload, count);
    } catch (...) {
        startCodes.resize(codesBefore);
        throw;
    }
    scanState = state;
    runsEnd = end;
    stream.PushTimeCode(timeCode, count);
}

void DecoderInput::NoteStartCodes(const uint8_t* payload, int32_t count, uint32_t* state, int64_t* runEnd) {
    // Holds only before the payload is written, while the stream's size still ends where the
    // payload begins.
    const int64_t payloadFrom = heldFrom + stream.GetSize();
    const uint8_t* end = payload + count;
    for (const uint8_t* p = payload; p < end;) {
        p = FindStartCode(p, end, state);
        if ((*state & 0xFFFFFF00) != 0x100) break;
        const int64_t codeEnd = payloadFrom + (p - payload);
        // May lie before payloadFrom, when the code's first bytes came in an earlier push.
        startCodes.push_back(codeEnd - 4);
        if (EndsARunOfSlices(*state & 0xFF)) *runEnd = codeEnd;
    }
}

int32_t DecoderInput::Handable() const {
    if (handover == Handover::kAnyBytes) return stream.GetSize();
    return static_cast<int32_t>(std::max<int64_t>(0, runsEnd - heldFrom));
}

InputSpan DecoderInput::Hand(int32_t count) {
    if (count > workCapacity) {
        // libmpeg2 has parsed the old contents, so they need not be kept.
        int64_t capacity = workCapacity;
        while (capacity < count) capacity += kWorkGrowthStep;
        if (capacity > INT32_MAX) throw std::bad_alloc();
        work.reset();
        // Keeps the capacity true if the allocation below throws: the next Hand then grows from
        // zero, and the stream has lost nothing.
        workCapacity = 0;
        work.reset(new uint8_t[capacity]);
        workCapacity = static_cast<int32_t>(capacity);
    }
    const int32_t moved = stream.Read(count, work.get());
    // The start codes wholly within the bytes moved; one cut by their end is
    // in neither these nor the next.
    const int64_t movedTo = heldFrom + moved;
    while (nextCode < startCodes.size() && startCodes[nextCode] < heldFrom) ++nextCode;
    spanFirstCode = nextCode;
    while (nextCode < startCodes.size() && startCodes[nextCode] + 4 <= movedTo) ++nextCode;
    // For a span from 1000 to 1100, a code at 1096 is counted and one at 1097 is not.
    spanEndCode = nextCode;
    while (nextCode < startCodes.size() && startCodes[nextCode] < movedTo) ++nextCode;
    spanPosition = heldFrom;
    spanSize = moved;
    heldFrom = movedTo;
    unattributed += moved;
    return Rest(moved);
}

// With 100 bytes at position 1000 and 30 left, the result starts at work + 70, position 1070. Its
// codes point into startCodes, so the next Push may invalidate them.
InputSpan DecoderInput::Rest(int32_t left) const {
    InputSpan rest;
    rest.size = std::clamp(left, 0, spanSize);
    rest.bytes = work.get() + (spanSize - rest.size);
    rest.position = spanPosition + (spanSize - rest.size);
    const auto first = std::lower_bound(startCodes.begin() + static_cast<ptrdiff_t>(spanFirstCode),
                                        startCodes.begin() + static_cast<ptrdiff_t>(spanEndCode), rest.position);
    rest.codes = startCodes.data() + (first - startCodes.begin());
    rest.codeCount = spanEndCode - static_cast<size_t>(first - startCodes.begin());
    return rest;
}

void DecoderInput::NoteDry() { pushedWhenDry = heldFrom + stream.GetSize(); }

int32_t DecoderInput::ReleaseHeldBack() {
    // Once the released bytes are handed over, heldFrom reaches pushedWhenDry and a second call
    // gives 0.
    if (handover == Handover::kAnyBytes || pushedWhenDry <= heldFrom) return 0;
    runsEnd = pushedWhenDry;
    return static_cast<int32_t>(pushedWhenDry - heldFrom);
}

int64_t DecoderInput::TakeTimeCode(int32_t left) {
    const int32_t consumed = unattributed - left;
    // With 500 bytes unattributed and 120 left, 380 are charged now and 120 count towards the next
    // picture.
    unattributed = left;
    return stream.TakeTimeCode(consumed);
}

void DecoderInput::Drop() {
    stream.Reset();
    heldFrom = 0;
    runsEnd = 0;
    pushedWhenDry = 0;
    // Without this, bytes from before the drop could join new ones into a false start code.
    scanState = 0xFFFFFFFF;
    startCodes.clear();
    nextCode = 0;
    spanPosition = 0;
    spanSize = 0;
    spanFirstCode = 0;
    spanEndCode = 0;
    unattributed = 0;
}
