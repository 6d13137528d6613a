// Drives an MpegDecoder as a host does: push samples, pull pictures.
#ifndef MPEGVIDEO_TESTS_SUPPORT_PUSH_DECODER_H
#define MPEGVIDEO_TESTS_SUPPORT_PUSH_DECODER_H

#include <cstdint>
#include <functional>
#include <vector>

#include "decoder/mpeg_decoder.h"
#include "tests/support/pictures.h"

DecoderConfig MakeConfig(int width, int height, double frameRate);

struct Sample {
    std::vector<uint8_t> bytes;
    int64_t timeCode = -1;
};

// Cuts bytes into samples of sampleSize bytes (the last may be shorter).
std::vector<Sample> Split(const std::vector<uint8_t>& bytes, size_t sampleSize);

// Cuts an elementary stream before each picture start code, so that each
// sample holds one coded picture (headers go with the picture after them).
std::vector<Sample> SplitPictures(const std::vector<uint8_t>& bytes);

// Takes the next picture, if the decoder has one now (marked as a repeat
// when it is the second output of a picture).
bool Pull(MpegDecoder& decoder, std::vector<Picture>* out);

// Takes every picture the decoder can give now.
void Drain(MpegDecoder& decoder, std::vector<Picture>* out);

// Pushes each sample and drains after it.
std::vector<Picture> DecodeSamples(MpegDecoder& decoder, const std::vector<Sample>& samples);

std::vector<Picture> DecodeSamples(const DecoderConfig& config, const std::vector<Sample>& samples,
                                   BandSetting bands = {});

#endif
