// Damaged copies of a raw elementary stream, as broadcast and disc errors
// leave them, for the tests that hold a decode of the damage to libmpeg2's.
#ifndef MPEGVIDEO_TESTS_SUPPORT_DAMAGED_VARIANTS_H
#define MPEGVIDEO_TESTS_SUPPORT_DAMAGED_VARIANTS_H

#include <cstdint>
#include <string>
#include <vector>

struct StreamVariant {
    std::string name;
    std::vector<uint8_t> bytes;
};

// Each damage at one place of the stream, the same places on every call:
//   first_slice_lost_{i,p,b}   a picture of that type loses its first slice
//                              (libmpeg2 then drops the picture)
//   first_slices_lost          those pictures all lose their first slice
//   picture_header_lost        a P or B picture's header, its extensions and
//                              user data, up to its first slice
//   gop_header_lost            a GOP header other than the first
//   sequence_header_lost       a sequence header other than the first, with
//                              its extensions and user data
//   truncated_mid_slice        the stream ends halfway into a slice
//   truncated_mid_picture_header
//   truncated_mid_sequence_header  (one other than the first)
//   truncated_after_picture_header the stream ends where a picture's first
//                              slice would start
//   first_two_slices_swapped   a picture's first two slices trade places
//                              (so that it begins with its second)
//   slices_swapped             a picture's second and third slices do
// The picture damaged is the first of its kind from the middle picture on
// (coded order), else the first of its kind; a variant whose kind of place
// the stream lacks (a B picture, a second GOP header) is left out.
std::vector<StreamVariant> DamagedVariants(const std::vector<uint8_t>& stream);

#endif
