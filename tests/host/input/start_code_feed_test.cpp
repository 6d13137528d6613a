// The feed hands a PictureCount the start codes of bytes that come in
// pieces of any size as the count would take them from the whole stream at
// once: start codes and the header bytes after them cut across pieces.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "host/input/start_code_feed.h"
#include "tests/host/input/whole_stream_count.h"
#include "tests/support/stream_files.h"

namespace {

void ExpectSameEntries(const PictureCount& a, const PictureCount& b) {
    EXPECT_EQ(a.Returned(), b.Returned());
    EXPECT_EQ(a.Certain(), b.Certain());
    ASSERT_EQ(a.Entries().size(), b.Entries().size());
    for (size_t i = 0; i < a.Entries().size(); ++i) {
        const StreamEntry &x = a.Entries()[i], &y = b.Entries()[i];
        EXPECT_EQ(x.offset, y.offset) << i;
        EXPECT_EQ(x.count, y.count) << i;
        EXPECT_EQ(x.keyCount, y.keyCount) << i;
        EXPECT_EQ(x.headersOffset, y.headersOffset) << i;
        EXPECT_EQ(x.headersSize, y.headersSize) << i;
    }
}

TEST(StartCodeFeed, PiecesOfAnySizeCountAsTheWholeStream) {
    for (const char* name : {"mpeg2_opengop_176x144.m2v", "m2v_pulldown32_patched_bff_first.m2v",
                             "mpeg2_field_pictures_64x64.m2v"}) {
        const std::vector<uint8_t> stream = Fixture(name);
        const PictureCount whole = CountWholeStream(stream);
        ASSERT_GT(whole.Entries().size(), 1u) << name;
        // 1 to 3 bytes cut every start code; 17 its header bytes; 188 as a
        // transport stream's packets might.
        for (const size_t piece : {size_t{1}, size_t{2}, size_t{3}, size_t{17}, size_t{188}, stream.size()}) {
            SCOPED_TRACE(std::string(name) + " in pieces of " + std::to_string(piece));
            PictureCount count;
            StartCodeFeed feed(count);
            for (size_t at = 0; at < stream.size(); at += piece) {
                feed.Add(stream.data() + at, std::min(piece, stream.size() - at));
            }
            EXPECT_EQ(feed.Offset(), int64_t(stream.size()));
            feed.End();
            ExpectSameEntries(count, whole);
        }
    }
}

}  // namespace
