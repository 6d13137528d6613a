#include "decoder/band_decoders.h"

#include <algorithm>
#include <atomic>
#include <chrono>

namespace {

std::atomic<int> forcedCount{0};

// Slice start codes run from 1 to 0xAF; a region [0xB0, 0xB0) holds none.
constexpr int kNoSlices = 0xB0;
// Beyond 2800 lines a slice's row takes more bits than its start code.
constexpr unsigned kMaxCutHeight = 2800;

}  // namespace

int BandDecoders::CountFor(int width, int height) {
    if (const int forced = forcedCount.load()) return std::min(forced, kMaxBands);
    const int64_t macroblocks = ((int64_t{width} + 15) / 16) * ((int64_t{height} + 15) / 16);
    const int64_t useful = std::max<int64_t>(1, macroblocks / kMacroblocksPerBand);
    return static_cast<int>(std::min<int64_t>({WorkerPool::UsableCores(), kMaxBands, useful}));
}

void BandDecoders::ForceCount(int count) { forcedCount.store(std::max(count, 0)); }

BandDecoders::BandDecoders(int count) {
    count = std::clamp(count, 1, kMaxBands);
    decoders.reserve(count);
    states.assign(count, STATE_BUFFER);
    seconds.assign(count, 0);
    for (int band = 0; band < count; ++band) decoders.emplace_back(OpenLibmpeg2());
    if (count > 1) lease.reset(new WorkerPool::Lease);
    starts[1] = 1;
}

BandDecoders::~BandDecoders() = default;

void BandDecoders::ParseBand(void* context, int band) {
    auto* self = static_cast<BandDecoders*>(context);
    const bool timed = self->inSlices;
    const auto start = std::chrono::steady_clock::now();
    mpeg2_state_t state;
    // A decoder that decodes a slice longer than its slice buffer stops once
    // more, with STATE_INVALID, than those that skip the slice. Nothing acts
    // on that state, so every decoder passes over it.
    do {
        state = mpeg2_parse(self->decoders[band].get());
    } while (state == STATE_INVALID);
    self->states[band] = state;
    if (timed) {
        self->seconds[band] +=
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
}

mpeg2_state_t BandDecoders::Parse() {
    if (Count() == 1) return mpeg2_parse(decoders[0].get());
    // Headers take next to nothing: only slices are worth the workers.
    if (inSlices) {
        WorkerPool::Run(&BandDecoders::ParseBand, this, Count());
    } else {
        for (int band = 0; band < Count(); ++band) ParseBand(this, band);
    }
    const mpeg2_state_t state = states[0];
    for (const mpeg2_state_t other : states) divergences += other != state;
    if (state != STATE_BUFFER && inSlices) FinishPicture();
    return state;
}

void BandDecoders::Buffer(uint8_t* start, uint8_t* end) {
    for (auto& decoder : decoders) mpeg2_buffer(decoder.get(), start, end);
}

void BandDecoders::Reset(int fullReset) {
    for (auto& decoder : decoders) mpeg2_reset(decoder.get(), fullReset);
    inSlices = false;
}

void BandDecoders::LendFrames(FrameBuffers& frames) {
    for (auto& decoder : decoders) {
        for (int frame = 0; frame < FrameBuffers::kFrames; ++frame) {
            mpeg2_set_buf(decoder.get(), frames.Planes(frame), nullptr);
        }
    }
    const mpeg2_sequence_t& sequence = *Info()->sequence;
    split.Restart(static_cast<int>((sequence.height + 15) / 16));
}

void BandDecoders::StartPicture(const mpeg2_sequence_t& sequence, const mpeg2_picture_t& picture,
                                bool skipSlices) {
    if (Count() == 1) {
        mpeg2_skip(decoders[0].get(), skipSlices ? 1 : 0);
        return;
    }
    codingType = static_cast<int>(picture.flags & PIC_MASK_CODING_TYPE);
    const int frameRows = static_cast<int>((sequence.height + 15) / 16);
    // A field picture's slice rows are the field's.
    rows = picture.nb_fields == 1 ? (frameRows + 1) / 2 : frameRows;
    const int macroblocks = rows * static_cast<int>((sequence.width + 15) / 16);
    const int useful = forcedCount.load() ? Count() : std::max(1, macroblocks / kMacroblocksPerBand);
    bands = std::min({Count(), rows, useful});
    if (skipSlices || sequence.picture_height > kMaxCutHeight || frameRows > BandSplit::kMaxRows) {
        bands = 1;
    }
    if (bands > 1) split.Cut(codingType, rows, bands, starts);
    for (int band = 0; band < Count(); ++band) {
        mpeg2dec_t* decoder = decoders[band].get();
        if (skipSlices) {
            mpeg2_skip(decoder, 1);
        } else if (band >= bands) {
            mpeg2_slice_region(decoder, kNoSlices, kNoSlices);
        } else {
            // The first band also takes codes below its rows, the last those
            // beyond them: every slice has its band.
            const int first = band == 0 ? 1 : starts[band] + 1;
            const int end = band == bands - 1 ? kNoSlices : starts[band + 1] + 1;
            mpeg2_slice_region(decoder, first, end);
        }
    }
    std::fill(seconds.begin(), seconds.end(), 0.0);
    inSlices = true;
}

void BandDecoders::FinishPicture() {
    inSlices = false;
    if (bands > 1) split.Learn(codingType, rows, bands, starts, seconds.data());
}
