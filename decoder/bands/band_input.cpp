/*
 * Tracks pushed bytes by absolute offset: start codes, the front of the held bytes and the dry
 * mark all count from the last reset, while the handover limit is relative to that front. Write
 * scans and extends these, and Read advances the front and turns passed codes into offsets within
 * the handover. Held bytes must therefore leave through Read, or be followed by Reset, or the
 * offsets drift from the stream.
 */
#include "decoder/bands/band_input.h"

#include "probe/start_code.h"

void BandInput::Write(BufferStream& stream, const uint8_t* payload, int32_t count) {
    if (!cut) {
        stream.Write(payload, count);
        return;
    }
    // The start codes are noted before the bytes are stored, and dropped
    // again if the bytes cannot be: a failure stores nothing.
    startCodes.erase(startCodes.begin(), startCodes.begin() + static_cast<ptrdiff_t>(startCodesHanded));
    startCodesHanded = 0;
    const size_t codesBefore = startCodes.size();
    const int32_t heldBefore = stream.GetSize();
    uint32_t state = scanState;
    int32_t sliceEnd = bytesToSliceEnd;
    try {
        NoteStartCodes(payload, count, heldBefore, &state, &sliceEnd);
        stream.Write(payload, count);
    } catch (...) {
        startCodes.resize(codesBefore);
        throw;
    }
    scanState = state;
    bytesToSliceEnd = sliceEnd;
}

void BandInput::NoteStartCodes(const uint8_t* payload, int32_t count, int32_t heldBefore, uint32_t* state,
                               int32_t* sliceEnd) {
    const int64_t payloadFrom = heldFrom + heldBefore;
    const uint8_t* end = payload + count;
    for (const uint8_t* p = payload; p < end;) {
        p = FindStartCode(p, end, state);
        if ((*state & 0xFFFFFF00) != 0x100) break;
        // The scanner stops just past the code's fourth byte and its state carries over between
        // writes, so a code may begin in an earlier payload: stopping at offset 1 gives
        // payloadFrom - 3.
        startCodes.push_back(payloadFrom + (p - payload) - 4);
        const uint32_t code = *state & 0xFF;
        if (code == 0 || code >= 0xB0) *sliceEnd = heldBefore + static_cast<int32_t>(p - payload);
    }
}

int32_t BandInput::Handable(const BufferStream& stream) const { return cut ? bytesToSliceEnd : stream.GetSize(); }

int32_t BandInput::Read(BufferStream& stream, int32_t count, uint8_t* to) {
    // Room is reserved before any byte moves, so the push_back calls below cannot throw once the
    // stream has given them up.
    handedStartCodes.reserve(startCodes.size() - startCodesHanded);
    const int32_t moved = stream.Read(count, to);
    bytesToSliceEnd = bytesToSliceEnd > moved ? bytesToSliceEnd - moved : 0;
    // The start codes wholly within the bytes handed over (none are noted
    // for one decoder); one cut by their end is in neither these nor the
    // next.
    handedStartCodes.clear();
    const int64_t handedTo = heldFrom + moved;
    for (; startCodesHanded < startCodes.size() && startCodes[startCodesHanded] < handedTo; ++startCodesHanded) {
        const int64_t at = startCodes[startCodesHanded];
        // With heldFrom 100 and 50 bytes moved, a code at 148 would end at 152, so it is passed
        // over yet still counted as handed.
        if (at >= heldFrom && at + 4 <= handedTo) handedStartCodes.push_back(static_cast<uint32_t>(at - heldFrom));
    }
    heldFrom += moved;
    return moved;
}

void BandInput::NoteDry(const BufferStream& stream) { pushedWhenDry = heldFrom + stream.GetSize(); }

int32_t BandInput::ReleaseHeldBack() {
    if (!cut || pushedWhenDry <= heldFrom) return 0;
    bytesToSliceEnd = static_cast<int32_t>(pushedWhenDry - heldFrom);
    return bytesToSliceEnd;
}

void BandInput::SetCut(bool bands) {
    if (bands && !cut) {
        bytesToSliceEnd = 0;
        scanState = 0xFFFFFFFF;
    }
    cut = bands;
}

void BandInput::Reset() {
    bytesToSliceEnd = 0;
    scanState = 0xFFFFFFFF;
    startCodes.clear();
    startCodesHanded = 0;
    heldFrom = 0;
    pushedWhenDry = 0;
}
