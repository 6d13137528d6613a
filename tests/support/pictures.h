// Decoded pictures as the tests compare them: an md5 of the visible 4:2:0
// picture, packed (I420), plus what the record says about it.
#ifndef MPEGVIDEO_TESTS_SUPPORT_PICTURES_H
#define MPEGVIDEO_TESTS_SUPPORT_PICTURES_H

#include <cstdint>
#include <string>
#include <vector>

#include <mpegvideo/records.h>

#include "decoder/libmpeg2.h"
#include "host/output/md5_hash.h"

struct Picture {
    std::string md5;  // of the packed I420 picture
    int width = 0;
    int height = 0;
    int keyFrame = 0;
    int64_t time = -1;
    int32_t duration = 0;
    bool repeat = false;  // the second output of a picture
    // DecodeWithLibmpeg2 only: the bytes libmpeg2 had consumed when it
    // released the picture.
    size_t released = 0;
};

// Every picture alike: size, key mark, repeat, and md5 and time and
// duration as asked (libmpeg2 driven directly has no times).
enum Compared { kWithoutTimes, kWithTimes, kTimesNotPixels, kNeitherTimesNorPixels };
void ExpectSamePictures(const std::vector<Picture>& actual, const std::vector<Picture>& expected,
                        Compared compared = kWithoutTimes);

// The md5 of each picture, in order.
std::vector<std::string> Md5sOf(const std::vector<Picture>& pictures);

// Reads a returned record as a host does: by its widths, nothing more.
Picture ReadRecord(const DecodedFrame& frame);

// libmpeg2 driven directly on one buffer: every picture it releases for
// display, and where in the bytes it did, with its chroma brought to 4:2:0 the plain way (pairs of samples
// averaged, within a field for interlaced pictures). `repeat` marks the
// second output of a picture whose most recently decoded picture repeats its
// top field first.
std::vector<Picture> DecodeWithLibmpeg2(const std::vector<uint8_t>& bytes);

#endif
