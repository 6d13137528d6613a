// A growable ring buffer of bytes: what the host has pushed and the decoder
// has not yet handed to libmpeg2.
#ifndef MPEGVIDEO_DECODER_BUFFER_STREAM_H
#define MPEGVIDEO_DECODER_BUFFER_STREAM_H

#include <cstdint>
#include <memory>

class BufferStream {
public:
    static constexpr int32_t kInitialCapacity = 1024;

    BufferStream();

    BufferStream(const BufferStream&) = delete;
    BufferStream& operator=(const BufferStream&) = delete;

    // Bytes held: written and not yet read.
    int32_t GetSize() const { return size; }

    // Appends n bytes (n >= 0), growing the storage to 3 * capacity + 2 * n +
    // 1024 bytes when they do not fit. Returns n. Throws std::bad_alloc,
    // leaving the buffer as it was, when the storage cannot grow.
    int32_t Write(const uint8_t* source, int32_t n);

    // Moves up to n bytes, oldest first, to destination. Returns the count.
    int32_t Read(int32_t n, uint8_t* destination);

    int32_t GetCapacity() const { return capacity; }

protected:
    // Drops every byte held; the storage stays allocated.
    void Clear();

private:
    void Grow(int32_t n);

    std::unique_ptr<uint8_t[]> storage;
    int32_t capacity;
    int32_t size;
    int32_t readPos;   // oldest byte held
    int32_t writePos;  // where the next byte goes; may equal capacity
};

#endif
