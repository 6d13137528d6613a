// The decoder's input: the bytes the host pushed plus, for each payload, its
// time code and how many of its bytes are not yet attributed to a picture.
#ifndef MPEGVIDEO_DECODER_TIME_CODE_BUFFER_STREAM_H
#define MPEGVIDEO_DECODER_TIME_CODE_BUFFER_STREAM_H

#include <cstdint>
#include <list>

#include "decoder/buffer_stream.h"

struct TimeCode {
    int64_t timeCode;   // -1 when the payload had none or it was handed out
    int32_t byteCount;  // payload bytes not yet attributed to a picture
};

class TimeCodeBufferStream : public BufferStream {
public:
    // Drops the bytes held and the whole queue; the storage stays allocated.
    void Reset();

    // Makes sure the next PushTimeCode allocates nothing. Throws
    // std::bad_alloc, changing nothing, when it cannot.
    void ReserveTimeCode();
    void PushTimeCode(int64_t timeCode, int32_t byteCount);

    // Attributes the next n input bytes to one picture and returns its time
    // code: the head entry's, if not handed out yet, else that of the first
    // entry lying wholly within the n bytes with a time code >= 0, else -1.
    int64_t TakeTimeCode(int32_t n);

    const std::list<TimeCode>& TimeCodes() const { return timeCodes; }

private:
    // Entries leave for `spare` and come back from it, so that a queue that
    // sees one entry per sample allocates nodes only while it grows.
    void Retire(std::list<TimeCode>::iterator entry);

    std::list<TimeCode> timeCodes;  // oldest at the front
    std::list<TimeCode> spare;
};

#endif
