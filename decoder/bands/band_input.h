// The held bytes as band decoders are handed them. They get the bytes only
// up to the end of the last start code that ends a run of slices (a picture,
// GOP, sequence, end, extension or user data code): a picture's slices then
// reach them all at once and its bands decode side by side. One decoder
// could not return a picture before that code either. With the bytes go
// where their start codes begin, found once, as the bytes are pushed: the
// bands' input is cut at them. For one decoder every byte held is handed
// over and nothing is noted.
#ifndef MPEGVIDEO_DECODER_BANDS_BAND_INPUT_H
#define MPEGVIDEO_DECODER_BANDS_BAND_INPUT_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "decoder/buffer_stream.h"

class BandInput {
public:
    explicit BandInput(bool cut = false) : cut(cut) {}
    // Whether the bytes go to more than one decoder. Before they do, the
    // bytes held must have been dropped or handed over: those pushed for one
    // decoder were not looked at.
    void SetCut(bool bands);

    // Stores count bytes in stream, noting their start codes first. Throws
    // std::bad_alloc, noting and storing nothing, when either cannot be kept.
    void Write(BufferStream& stream, const uint8_t* payload, int32_t count);
    // How many of the bytes held may be handed over now.
    int32_t Handable(const BufferStream& stream) const;
    // Moves up to count bytes held to `to` and returns how many; the start
    // codes in them are then HandedStartCodes(). Throws std::bad_alloc,
    // moving nothing.
    int32_t Read(BufferStream& stream, int32_t count, uint8_t* to);
    // Where the start codes wholly within the bytes last read begin, from
    // their start.
    const std::vector<uint32_t>& HandedStartCodes() const { return handedStartCodes; }
    // libmpeg2 asked for data and none was handable.
    void NoteDry(const BufferStream& stream);
    // Makes handable the bytes held back when libmpeg2 last asked for data,
    // which one decoder would have been handed, and returns how many.
    int32_t ReleaseHeldBack();
    // The bytes held were dropped: forgets what was noted of them.
    void Reset();

private:
    void NoteStartCodes(const uint8_t* payload, int32_t count, int32_t heldBefore, uint32_t* state,
                        int32_t* sliceEnd);

    bool cut = false;
    int32_t bytesToSliceEnd = 0;  // held bytes up to the last code that ends a run of slices
    uint32_t scanState = 0xFFFFFFFF;
    // Where each start code found in the pushed bytes begins, counted from
    // the first byte pushed since the input was last dropped.
    std::vector<int64_t> startCodes;
    size_t startCodesHanded = 0;  // the first ones, in bytes handed over
    int64_t heldFrom = 0;         // where the bytes held begin, counted alike
    // Where the pushed bytes ended, counted alike, when libmpeg2 last asked
    // for data and got none: one decoder had been handed all of them then,
    // and none pushed since.
    int64_t pushedWhenDry = 0;
    std::vector<uint32_t> handedStartCodes;
};

#endif
