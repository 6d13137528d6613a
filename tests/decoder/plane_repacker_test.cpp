// The repacker's planes, on every shape of picture libmpeg2 gives: chroma
// formats, odd and tiny sizes, progressive and interlaced. The fuzz tree
// builds it without coverage or UndefinedBehaviorSanitizer (its per-pixel
// loops took most of a fuzz target's time), so this is where its reads and
// writes are checked: libmpeg2's planes here are exactly as large as the
// sequence says (the frame buffers' margins would hide a read past them).
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "decoder/plane_repacker.h"

namespace {

int Mean(int a, int b) { return (a + b + 1) >> 1; }

// What a host should see at chroma (x, y): the source samples over the
// same picture area averaged, pairs of rows taken within one field when
// the picture is interlaced, a pair cut by the plane's edge taken as its
// one sample.
int Expected(const std::vector<uint8_t>& plane, int pitch, int rows, bool fullWidth, bool fullHeight,
             bool interlaced, int x, int y) {
    auto across = [&](int row) {
        const uint8_t* line = plane.data() + size_t(row) * pitch;
        return fullWidth ? Mean(line[2 * x], line[std::min(2 * x + 1, pitch - 1)]) : int(line[x]);
    };
    if (!fullHeight) return across(y);
    const int top = interlaced ? 2 * y - y % 2 : 2 * y;
    const int bottom = top + (interlaced ? 2 : 1);
    return Mean(across(std::min(top, rows - 1)), across(std::min(bottom, rows - 1)));
}

TEST(PlaneRepacker, GivesTheHostLayoutOfEveryShape) {
    enum Format { k420, k422, k444 };
    std::mt19937 random(7);
    for (const Format format : {k420, k422, k444}) {
        for (const int pictureWidth : {1, 2, 15, 16, 17, 33, 721}) {
            for (const int pictureHeight : {1, 2, 3, 16, 17, 35}) {
                for (const bool interlaced : {false, true}) {
                    SCOPED_TRACE("chroma " + std::string(format == k420 ? "4:2:0" : format == k422 ? "4:2:2" : "4:4:4") +
                                 ", " + std::to_string(pictureWidth) + "x" + std::to_string(pictureHeight) +
                                 (interlaced ? " interlaced" : " progressive"));
                    mpeg2_sequence_t sequence{};
                    sequence.picture_width = unsigned(pictureWidth);
                    sequence.picture_height = unsigned(pictureHeight);
                    sequence.width = unsigned(pictureWidth + 15) & ~15u;
                    sequence.height = unsigned(pictureHeight + 15) & ~15u;
                    sequence.chroma_width = format == k444 ? sequence.width : sequence.width / 2;
                    sequence.chroma_height = format == k420 ? sequence.height / 2 : sequence.height;
                    const int pitch = int(sequence.chroma_width);
                    const int rows = int(sequence.chroma_height);
                    std::vector<uint8_t> planes[3];
                    planes[0].resize(size_t(sequence.width) * sequence.height);
                    planes[1].resize(size_t(pitch) * rows);
                    planes[2].resize(planes[1].size());
                    for (auto& plane : planes) {
                        for (auto& sample : plane) sample = uint8_t(random());
                        plane.shrink_to_fit();
                    }
                    mpeg2_fbuf_t frame{};
                    for (int i = 0; i < 3; ++i) frame.buf[i] = planes[i].data();

                    PlaneRepacker repacker;
                    const Planes out = repacker.Repack(sequence, frame, interlaced);
                    for (int y = 0; y < pictureHeight; ++y) {
                        ASSERT_TRUE(std::equal(out.y + size_t(y) * pictureWidth, out.y + size_t(y + 1) * pictureWidth,
                                               planes[0].begin() + size_t(y) * sequence.width));
                    }
                    const int chromaWidth = (pictureWidth + 1) / 2;
                    const int chromaHeight = (pictureHeight + 1) / 2;
                    for (int plane = 1; plane <= 2; ++plane) {
                        const uint8_t* got = plane == 1 ? out.u : out.v;
                        for (int y = 0; y < chromaHeight; ++y) {
                            for (int x = 0; x < chromaWidth; ++x) {
                                ASSERT_EQ(int(got[size_t(y) * chromaWidth + x]),
                                          Expected(planes[plane], pitch, rows, format == k444, format != k420,
                                                   interlaced, x, y))
                                    << "plane " << plane << " at " << x << "," << y;
                            }
                        }
                    }
                }
            }
        }
    }
}

}  // namespace
