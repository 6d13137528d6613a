/*
 * Bytes go in at writePos and come out at readPos, both wrapping round one heap block, so a
 * stretch of data may lie in two pieces. Write calls Grow first when the free space is too small,
 * which straightens the contents out from index 0. The separate size count tells a full ring from
 * an empty one.
 */
#include "decoder/buffer_stream.h"

#include <cstring>
#include <new>

BufferStream::BufferStream()
    : storage(new uint8_t[kInitialCapacity]),
      capacity(kInitialCapacity),
      size(0),
      readPos(0),
      writePos(0) {}

void BufferStream::Grow(int32_t n) {
    const int64_t extra = 2 * (int64_t{capacity} + n) + 1024;
    const int64_t newCapacity = capacity + extra;
    if (newCapacity > INT32_MAX) throw std::bad_alloc();

    // Allocated before any member changes, so a throw leaves the ring intact.
    std::unique_ptr<uint8_t[]> grown(new uint8_t[newCapacity]);
    // Lay the bytes held out from index 0, in order.
    const int32_t tail = capacity - readPos;
    if (size > tail) {
        std::memcpy(grown.get(), storage.get() + readPos, tail);
        std::memcpy(grown.get() + tail, storage.get(), size - tail);
    } else if (size > 0) {
        std::memcpy(grown.get(), storage.get() + readPos, size);
    }
    storage = std::move(grown);
    readPos = 0;
    writePos = size;
    capacity = static_cast<int32_t>(newCapacity);
}

int32_t BufferStream::Write(const uint8_t* source, int32_t n) {
    if (n == 0) return 0;
    if (n > capacity - size) Grow(n);

    // With capacity 1024, writePos 1000 and n 100, 24 bytes fill the end, 76 go to the front and
    // writePos becomes 76.
    const int32_t room = capacity - writePos;
    if (room >= n) {
        std::memcpy(storage.get() + writePos, source, n);
        writePos += n;
    } else {
        std::memcpy(storage.get() + writePos, source, room);
        std::memcpy(storage.get(), source + room, n - room);
        writePos = n - room;
    }
    size += n;
    return n;
}

int32_t BufferStream::Read(int32_t n, uint8_t* destination) {
    if (n == 0) return 0;
    const int32_t m = n < size ? n : size;

    // Equal positions mean full or empty; the else branch serves both, since m is 0 when empty.
    if (writePos > readPos) {
        std::memcpy(destination, storage.get() + readPos, m);
        readPos += m;
        // Here writePos is at capacity too, so nothing is left and both can restart.
        if (readPos == capacity) readPos = writePos = 0;
    } else {
        const int32_t room = capacity - readPos;
        if (room >= m) {
            std::memcpy(destination, storage.get() + readPos, m);
            readPos += m;
            if (readPos == capacity) readPos = 0;
        } else {
            std::memcpy(destination, storage.get() + readPos, room);
            std::memcpy(destination + room, storage.get(), m - room);
            readPos = m - room;
        }
    }
    size -= m;
    return m;
}

void BufferStream::Clear() {
    size = 0;
    readPos = 0;
    writePos = 0;
}
