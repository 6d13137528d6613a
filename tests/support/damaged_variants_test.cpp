// Each damaged variant differs from its stream where its name says, and
// nowhere else: the streams are cut into pieces at their start codes, and
// the variant's pieces are the stream's with one run taken out, cut short
// or two of them swapped.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <string>
#include <vector>

#include "tests/support/damaged_variants.h"
#include "tests/support/start_codes.h"
#include "tests/support/stream_files.h"

namespace {

struct Piece {
    // S slice, P picture, E extension, U user data, Q sequence, G GOP,
    // X another start code, - the bytes before the first
    char kind;
    std::string bytes;
};

char KindOf(uint8_t code) {
    if (code >= 0x01 && code <= 0xAF) return 'S';
    switch (code) {
        case 0x00: return 'P';
        case 0xB5: return 'E';
        case 0xB2: return 'U';
        case 0xB3: return 'Q';
        case 0xB8: return 'G';
        default: return 'X';
    }
}

std::vector<Piece> Pieces(const std::vector<uint8_t>& bytes) {
    std::vector<Piece> pieces;
    size_t from = 0;
    char kind = '-';
    for (const StartCodeAt& at : StartCodes(bytes)) {
        if (at.offset > from || kind != '-') {
            pieces.push_back({kind, std::string(bytes.begin() + from, bytes.begin() + at.offset)});
        }
        from = at.offset;
        kind = KindOf(at.code);
    }
    pieces.push_back({kind, std::string(bytes.begin() + from, bytes.end())});
    return pieces;
}

std::string Kinds(const std::vector<Piece>& pieces, size_t begin, size_t end) {
    std::string kinds;
    for (size_t i = begin; i < end; ++i) kinds += pieces[i].kind;
    return kinds;
}

// The coding type of the picture the piece at `at` belongs to.
char PictureTypeAt(const std::vector<Piece>& pieces, size_t at) {
    while (at > 0 && pieces[at].kind != 'P') --at;
    const std::string& header = pieces[at].bytes;
    return pieces[at].kind == 'P' && header.size() > 5 ? "?IPBD???"[uint8_t(header[5]) >> 3 & 7] : '?';
}

bool Equal(const std::vector<Piece>& a, size_t aFrom, const std::vector<Piece>& b, size_t bFrom,
           size_t count) {
    for (size_t i = 0; i < count; ++i) {
        if (a[aFrom + i].bytes != b[bFrom + i].bytes) return false;
    }
    return true;
}

// How a variant's pieces differ from its stream's: "-K..." for the run of
// pieces of kinds K... taken out, "<K" for an end within (or, "<|K", just
// before) a piece of kind K, "~KK" for two pieces swapped, with the kinds of
// the piece before and the coding type of its picture: e.g. "P:I -S" for an
// I picture's first slice lost.
std::string Difference(const std::vector<uint8_t>& stream, const std::vector<uint8_t>& variant) {
    const std::vector<Piece> s = Pieces(stream), v = Pieces(variant);
    size_t k = 0;
    while (k < s.size() && k < v.size() && s[k].bytes == v[k].bytes) ++k;
    if (k == s.size()) return "none";
    const std::string before =
        k == 0 ? std::string("^") : std::string(1, s[k - 1].kind) + ":" + PictureTypeAt(s, k - 1);
    if (k == v.size()) return before + " <|" + s[k].kind;
    if (k + 1 == v.size() && s[k].bytes.compare(0, v[k].bytes.size(), v[k].bytes) == 0) {
        return before + " <" + s[k].kind;
    }
    if (s.size() > v.size()) {
        const size_t m = s.size() - v.size();
        if (Equal(s, k + m, v, k, v.size() - k)) return before + " -" + Kinds(s, k, k + m);
    }
    if (s.size() == v.size() && k + 1 < s.size() && s[k].bytes == v[k + 1].bytes &&
        s[k + 1].bytes == v[k].bytes && Equal(s, k + 2, v, k + 2, s.size() - k - 2)) {
        return before + " ~" + Kinds(s, k, k + 2);
    }
    return "elsewhere";
}

TEST(DamagedVariants, DifferFromTheStreamWhereTheySay) {
    struct Case {
        const char* name;
        const char* difference;  // a regular expression
    };
    const Case cases[] = {
        {"first_slice_lost_i", "[PEU]:I -S"},
        {"first_slice_lost_p", "[PEU]:P -S"},
        {"first_slice_lost_b", "[PEU]:B -S"},
        {"first_slices_lost", ""},  // below
        {"picture_header_lost", "S:[IPB] -PE*U*"},  // followed by the slices
        {"gop_header_lost", "[QEU]:. -GU*"},  // after its sequence header
        {"sequence_header_lost", "S:. -QE*U*"},
        {"truncated_mid_slice", "S:. <S"},
        {"truncated_mid_picture_header", "[SEUG]:. <P"},
        {"truncated_mid_sequence_header", "S:. <Q"},
        {"truncated_after_picture_header", "[PEU]:. <\\|S"},
        {"first_two_slices_swapped", "[PEU]:. ~SS"},
        {"slices_swapped", "S:. ~SS"},
    };
    // MPEG-2 and MPEG-1, with I, P and B pictures and three sequences.
    for (const char* file : {"mpeg2_ipb_176x144.m2v", "mpeg1_ipb_352x240.m1v"}) {
        SCOPED_TRACE(file);
        const std::vector<uint8_t> stream = Fixture(file);
        const std::vector<StreamVariant> variants = DamagedVariants(stream);
        ASSERT_EQ(variants.size(), std::size(cases));
        for (size_t i = 0; i < variants.size(); ++i) {
            EXPECT_EQ(variants[i].name, cases[i].name);
            if (*cases[i].difference == '\0') continue;
            const std::string difference = Difference(stream, variants[i].bytes);
            EXPECT_TRUE(std::regex_match(difference, std::regex(cases[i].difference)))
                << variants[i].name << ": " << difference;
        }
        EXPECT_EQ(DamagedVariants(stream).back().bytes, variants.back().bytes);
    }
}

// first_slices_lost takes out the pieces each of first_slice_lost_{i,p,b}
// does, and nothing else.
TEST(DamagedVariants, LoseSeveralFirstSlicesAtOnce) {
    const std::vector<uint8_t> stream = Fixture("mpeg2_ipb_176x144.m2v");
    const std::vector<Piece> pieces = Pieces(stream);
    std::vector<size_t> lost;
    std::vector<Piece> all;
    for (const StreamVariant& variant : DamagedVariants(stream)) {
        const std::vector<Piece> damaged = Pieces(variant.bytes);
        if (variant.name == "first_slices_lost") all = damaged;
        if (variant.name.rfind("first_slice_lost_", 0) != 0) continue;
        size_t k = 0;
        while (pieces[k].bytes == damaged[k].bytes) ++k;
        lost.push_back(k);
    }
    ASSERT_EQ(lost.size(), 3u);
    std::vector<Piece> expected;
    for (size_t i = 0; i < pieces.size(); ++i) {
        if (std::find(lost.begin(), lost.end(), i) == lost.end()) expected.push_back(pieces[i]);
    }
    ASSERT_EQ(all.size(), expected.size());
    for (size_t i = 0; i < all.size(); ++i) EXPECT_EQ(all[i].bytes, expected[i].bytes) << i;
}

// A variant whose kind of place the stream lacks is left out: here B
// pictures, a second sequence and a second GOP.
TEST(DamagedVariants, LeaveOutWhatTheStreamLacks) {
    std::vector<std::string> names;
    for (const StreamVariant& variant : DamagedVariants(Fixture("mpeg2_ip_176x144.m2v"))) {
        names.push_back(variant.name);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"first_slice_lost_i", "first_slice_lost_p", "first_slices_lost",
                                               "picture_header_lost", "truncated_mid_slice",
                                               "truncated_mid_picture_header",
                                               "truncated_after_picture_header",
                                               "first_two_slices_swapped", "slices_swapped"}));
    EXPECT_TRUE(DamagedVariants({}).empty());
}

}  // namespace
