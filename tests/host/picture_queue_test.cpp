#include "host/picture_queue.h"

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "host/output/picture_rows.h"

namespace {

constexpr int kWidth = 64, kHeight = 48;
constexpr int kPictures = 40;

// One frame buffer for every picture, as a decoder reuses its buffers.
struct FrameBuffer {
    std::vector<uint8_t> bytes = std::vector<uint8_t>(kWidth * kHeight * 3 / 2);
    DecodedFrame frame;

    FrameBuffer() {
        std::memset(&frame, 0, sizeof frame);
        frame.width = kWidth;
        frame.height = kHeight;
        frame.widthY = kWidth;
        frame.widthU = frame.widthV = kWidth / 2;
        frame.planeY = bytes.data();
        frame.planeU = frame.planeY + kWidth * kHeight;
        frame.planeV = frame.planeU + kWidth * kHeight / 4;
    }
    void Fill(int picture) {
        for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(picture * 31 + i * 7 + i / 97);
        frame.presentationTime = picture;
    }
};

// Every visible byte, with its place.
std::string Digest(const DecodedFrame& frame) {
    uint64_t sum = 0, place = 0;
    ForEachRow(frame, [&](const uint8_t* bytes, size_t size) {
        for (size_t i = 0; i < size; ++i) sum = sum * 1000003 + bytes[i] + ++place;
        return true;
    });
    return std::to_string(sum);
}

std::string Expected(int picture) {
    FrameBuffer buffer;
    buffer.Fill(picture);
    return Digest(buffer.frame) + " at " + std::to_string(picture);
}

}  // namespace

// The planes change once Add returns, as they do at the next GetFrame:
// each job sees its picture as it was added, the results come back in the
// pictures' order although later jobs end first, and in-order jobs run one
// after another in that order. Finish returns, also where every job ended
// before it was called.
TEST(PictureQueue, JobsSeeEachPictureAsAddedAndResultsComeInOrder) {
    struct Case {
        int threads;
        bool inOrder;
    };
    for (const Case c : {Case{0, false}, Case{1, false}, Case{3, false}, Case{0, true}, Case{1, true},
                         Case{3, true}}) {
        SCOPED_TRACE(std::to_string(c.threads) + (c.inOrder ? " threads, in order" : " threads"));
        std::vector<std::string> results;
        std::string order;  // written by the jobs: unguarded, as an in-order job may
        PictureQueue queue(c.threads, c.inOrder,
                           {[&](PictureQueue::Slot* slot) {
                                // Early pictures last longest.
                                const int64_t picture = slot->frame.presentationTime;
                                std::this_thread::sleep_for(std::chrono::microseconds(300 * (3 - picture % 4)));
                                slot->text = Digest(slot->frame);
                                if (c.inOrder) order += std::to_string(picture) + " ";
                            },
                            [&](PictureQueue::Slot* slot) {
                                results.push_back(slot->text + " at " + std::to_string(slot->frame.presentationTime));
                            }});
        FrameBuffer buffer;
        for (int picture = 0; picture < kPictures; ++picture) {
            buffer.Fill(picture);
            queue.Add(buffer.frame);
            std::memset(buffer.bytes.data(), 0xEE, buffer.bytes.size());
        }
        // Jobs that end before Finish is called, as most do in a decode.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        queue.Finish();
        ASSERT_EQ(results.size(), size_t(kPictures));
        std::string expectedOrder;
        for (int picture = 0; picture < kPictures; ++picture) {
            EXPECT_EQ(results[picture], Expected(picture)) << picture;
            expectedOrder += std::to_string(picture) + " ";
        }
        if (c.inOrder) {
            EXPECT_EQ(order, expectedOrder);
        }
    }
}

// A run that fails ends its queue without Finish, jobs still queued: the
// jobs running end, and the rest are dropped.
TEST(PictureQueue, EndsWithoutFinishWhileJobsAreQueued) {
    PictureQueue queue(2, false,
                       {[](PictureQueue::Slot*) { std::this_thread::sleep_for(std::chrono::milliseconds(5)); },
                        [](PictureQueue::Slot*) {}});
    FrameBuffer buffer;
    for (int picture = 0; picture < 3; ++picture) queue.Add(buffer.frame);
}
