/*
 * Feeds samples to an MpegDecoder and collects its output as Picture values. Split or
 * SplitPictures cuts a stream into samples, and DecodeSamples pushes them one by one, draining
 * through Pull after each. Nothing is flushed after the last sample, so a picture the decoder
 * still holds then is not in the result.
 */
#include "tests/support/push_decoder.h"

#include "tests/support/picture_cuts.h"

DecoderConfig MakeConfig(int width, int height, double frameRate) {
    DecoderConfig config{};
    config.kind = 2;
    config.videoFormat.width = width;
    config.videoFormat.height = height;
    config.videoFormat.frameRate = frameRate;
    return config;
}

// sampleSize must be above 0, or start would never advance. Ten bytes cut by 4 give samples of 4,
// 4 and 2; empty input gives none.
std::vector<Sample> Split(const std::vector<uint8_t>& bytes, size_t sampleSize) {
    std::vector<Sample> samples;
    for (size_t start = 0; start < bytes.size(); start += sampleSize) {
        const size_t end = std::min(bytes.size(), start + sampleSize);
        samples.push_back(Sample{{bytes.begin() + start, bytes.begin() + end}, -1});
    }
    return samples;
}

std::vector<Sample> SplitPictures(const std::vector<uint8_t>& bytes) {
    const std::vector<size_t> cuts = PictureCuts(bytes);
    std::vector<Sample> samples;
    // The last piece runs to the end of the stream. Since cuts begins with 0, empty input still
    // gives one empty sample.
    for (size_t k = 0; k < cuts.size(); ++k) {
        const size_t end = k + 1 < cuts.size() ? cuts[k + 1] : bytes.size();
        samples.push_back(Sample{{bytes.begin() + cuts[k], bytes.begin() + end}, -1});
    }
    return samples;
}

bool Pull(MpegDecoder& decoder, std::vector<Picture>* out) {
    // Asked before GetNextFrame, because it describes the output that call is about to hand over.
    const bool repeat = decoder.RepeatPending();
    const DecodedFrame* frame = decoder.GetNextFrame();
    if (frame == nullptr) return false;
    out->push_back(ReadRecord(*frame));
    out->back().repeat = repeat;
    return true;
}

void Drain(MpegDecoder& decoder, std::vector<Picture>* out) {
    while (Pull(decoder, out)) {
    }
}

std::vector<Picture> DecodeSamples(MpegDecoder& decoder, const std::vector<Sample>& samples) {
    std::vector<Picture> pictures;
    for (const Sample& sample : samples) {
        decoder.AddData(sample.bytes.data(), int32_t(sample.bytes.size()), sample.timeCode);
        Drain(decoder, &pictures);
    }
    return pictures;
}

std::vector<Picture> DecodeSamples(const DecoderConfig& config, const std::vector<Sample>& samples,
                                   BandSetting bands) {
    MpegDecoder decoder(config, bands);
    return DecodeSamples(decoder, samples);
}
