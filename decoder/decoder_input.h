// What a decoder holds for libmpeg2: the bytes the host pushed and their time
// codes, the work buffer that the bytes handed over are moved to, where the
// start codes are (found once, as the bytes are pushed, when the decoders
// want whole runs of slices), and what was held back when libmpeg2 last
// asked for data.
#ifndef MPEGVIDEO_DECODER_DECODER_INPUT_H
#define MPEGVIDEO_DECODER_DECODER_INPUT_H

#include <cstdint>
#include <memory>
#include <vector>

#include "decoder/input_span.h"
#include "decoder/time_code_buffer_stream.h"

class DecoderInput {
public:
    static constexpr int32_t kInitialWorkCapacity = 1048576;
    static constexpr int32_t kWorkGrowthStep = 10240;

    // Throws std::bad_alloc when the work buffer cannot be allocated.
    DecoderInput();

    // What the bytes are handed over as, from the next bytes pushed on. At a
    // change to whole runs of slices the bytes held, whose start codes were
    // not looked for, may all be handed over, as they would have been.
    void SetHandover(Handover handover);

    // Stores count bytes and queues their time code, noting where their
    // start codes are. Throws std::bad_alloc, keeping nothing, when any of
    // them cannot be stored.
    void Push(const uint8_t* payload, int32_t count, int64_t timeCode);

    // How many of the bytes held may be handed over now.
    int32_t Handable() const;
    // Moves `count` bytes held (at most Handable()) to the work buffer,
    // growing it in kWorkGrowthStep steps when they do not fit, and returns
    // them. Throws std::bad_alloc, moving nothing.
    InputSpan Hand(int32_t count);
    // The last `left` bytes of those handed over last, which the decoders
    // have yet to parse, for decoders that are to be handed them again.
    InputSpan Rest(int32_t left) const;

    // libmpeg2 asked for data and none was handable.
    void NoteDry();
    // Makes handable the bytes held back when libmpeg2 last asked for data,
    // which it would have been handed with any bytes, and returns how many.
    int32_t ReleaseHeldBack();

    // Charges the bytes parsed since the last picture (those handed over,
    // but for the `left` not yet parsed) to the picture now returned, and
    // returns its time code (TimeCodeBufferStream::TakeTimeCode).
    int64_t TakeTimeCode(int32_t left);

    // Drops the bytes held and what was noted of them; the storage stays.
    void Drop();

    int32_t WorkCapacity() const { return workCapacity; }
    const TimeCodeBufferStream& Stream() const { return stream; }

private:
    void NoteStartCodes(const uint8_t* payload, int32_t count, uint32_t* state, int64_t* runEnd);

    TimeCodeBufferStream stream;
    std::unique_ptr<uint8_t[]> work;
    int32_t workCapacity = 0;
    Handover handover = Handover::kAnyBytes;

    // Positions in the stream, counted from the first byte pushed since the
    // input was last dropped.
    int64_t heldFrom = 0;     // the first byte held
    int64_t runsEnd = 0;      // the end of the last start code that ends a run of slices
    int64_t pushedWhenDry = 0;  // the end of the bytes pushed when libmpeg2 last went dry
    // The last bytes pushed, as the start code scan carries them over: a
    // code may begin in one push and end in the next.
    uint32_t scanState = 0xFFFFFFFF;
    // Where each start code pushed begins, from the first of the last span
    // on: those before it are of no more use.
    std::vector<int64_t> startCodes;
    size_t nextCode = 0;  // the first not yet handed over

    // The last span: where it began, and which start codes it holds.
    int64_t spanPosition = 0;
    int32_t spanSize = 0;
    size_t spanFirstCode = 0;
    size_t spanEndCode = 0;

    int32_t unattributed = 0;  // bytes handed over since the last picture
};

#endif
