/*
 * Checks BufferStream as a byte queue: what is written comes out in the same order, through
 * growth, wrapping at the end of the storage and reads larger than the content. The fixed cases
 * pin exact capacities, so a change of the growth rule shows there. The random case checks sizes
 * and bytes against a std::deque after each step.
 */
#include "decoder/buffer_stream.h"

#include <gtest/gtest.h>

#include <deque>
#include <numeric>
#include <random>
#include <vector>

namespace {

// Values wrap from 255 to 0: with first = 7, element 249 is 0.
std::vector<uint8_t> Counting(size_t n, uint8_t first = 0) {
    std::vector<uint8_t> bytes(n);
    std::iota(bytes.begin(), bytes.end(), first);
    return bytes;
}

std::vector<uint8_t> ReadAll(BufferStream& stream) {
    std::vector<uint8_t> bytes(stream.GetSize());
    EXPECT_EQ(stream.Read(int32_t(bytes.size()), bytes.data()), int32_t(bytes.size()));
    return bytes;
}

TEST(BufferStream, GrowsToThreeTimesCapacityPlusTwiceTheWriteAndKeepsOrder) {
    BufferStream stream;
    EXPECT_EQ(stream.GetCapacity(), 1024);
    const std::vector<uint8_t> bytes = Counting(1100);
    EXPECT_EQ(stream.Write(bytes.data(), 1000), 1000);
    EXPECT_EQ(stream.GetCapacity(), 1024);
    EXPECT_EQ(stream.Write(bytes.data() + 1000, 100), 100);
    // The growth comes on top of the old 1024 bytes: 3072 + 200 + 1024 = 4296.
    EXPECT_EQ(stream.GetCapacity(), 3 * 1024 + 2 * 100 + 1024);
    EXPECT_EQ(stream.GetSize(), 1100);
    EXPECT_EQ(ReadAll(stream), bytes);
}

TEST(BufferStream, GrowingAFullWrappedBufferKeepsOrder) {
    BufferStream stream;
    std::vector<uint8_t> scratch(1000);
    const std::vector<uint8_t> skipped = Counting(1000);
    stream.Write(skipped.data(), 1000);
    stream.Read(1000, scratch.data());  // both positions now at 1000

    // One byte more than the capacity, so that the last write finds the buffer full.
    const std::vector<uint8_t> bytes = Counting(1025, 7);
    stream.Write(bytes.data(), 24);           // up to the end of the storage
    stream.Write(bytes.data() + 24, 1000);    // wraps: full, positions equal
    // Equal positions also occur when the stream is empty; the size has to tell the two apart.
    EXPECT_EQ(stream.GetSize(), 1024);
    EXPECT_EQ(stream.GetCapacity(), 1024);
    stream.Write(bytes.data() + 1024, 1);     // must grow
    EXPECT_EQ(stream.GetCapacity(), 3 * 1024 + 2 + 1024);
    EXPECT_EQ(ReadAll(stream), bytes);
}

TEST(BufferStream, ReadsAtMostWhatIsHeld) {
    BufferStream stream;
    const std::vector<uint8_t> bytes = Counting(10);
    stream.Write(bytes.data(), 10);
    std::vector<uint8_t> out(50, 0xEE);
    EXPECT_EQ(stream.Read(0, out.data()), 0);
    EXPECT_EQ(stream.Read(50, out.data()), 10);
    EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + 10), bytes);
    // The byte after the ten read keeps its fill value: a short read leaves the rest of the output
    // alone.
    EXPECT_EQ(out[10], 0xEE);
    EXPECT_EQ(stream.Read(5, out.data()), 0);
    EXPECT_EQ(stream.Write(bytes.data(), 0), 0);
    EXPECT_EQ(stream.GetSize(), 0);
}

// Random writes and reads of every size against a plain queue.
TEST(BufferStream, MatchesAQueueUnderRandomTraffic) {
    std::mt19937 random(42);
    BufferStream stream;
    std::deque<uint8_t> model;
    uint8_t next = 0;
    for (int step = 0; step < 20000; ++step) {
        // About one size in eight is drawn from 0 to 4999, the others from 0 to 299, so
        // zero-length calls occur too.
        const int32_t n = int32_t(random() % (random() % 8 == 0 ? 5000 : 300));
        if (random() % 2) {
            std::vector<uint8_t> bytes(n);
            for (auto& byte : bytes) byte = next++;
            ASSERT_EQ(stream.Write(bytes.data(), n), n);
            model.insert(model.end(), bytes.begin(), bytes.end());
        } else {
            std::vector<uint8_t> out(n);
            const int32_t m = stream.Read(n, out.data());
            ASSERT_EQ(m, std::min<int32_t>(n, int32_t(model.size())));
            ASSERT_TRUE(std::equal(out.begin(), out.begin() + m, model.begin()));
            model.erase(model.begin(), model.begin() + m);
        }
        ASSERT_EQ(stream.GetSize(), int32_t(model.size()));
    }
}

}  // namespace
