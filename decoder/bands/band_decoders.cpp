#include "decoder/bands/band_decoders.h"

#include "decoder/bands/thread_cpu_time.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <thread>

namespace {

std::atomic<int> forcedCount{0};
std::atomic<bool> forcedVarying{false};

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

void BandDecoders::ForceCount(int count, bool varying) {
    forcedCount.store(std::max(count, 0));
    forcedVarying.store(varying);
}

BandDecoders::BandDecoders(int count) : choice(count) {
    count = std::clamp(count, 1, kMaxBands);
    decoders.reserve(count);
    states.assign(count, STATE_BUFFER);
    inputs.resize(count);
    for (int band = 0; band < count; ++band) decoders.emplace_back(OpenLibmpeg2());
    if (count > 1) lease.reset(new WorkerPool::Lease);
}

BandDecoders::~BandDecoders() = default;

void BandDecoders::ParseBand(void* context, int band) {
    auto* self = static_cast<BandDecoders*>(context);
    mpeg2_state_t state;
    // A decoder that decodes a slice longer than its slice buffer stops once
    // more, with STATE_INVALID, than those that skip the slice. Nothing acts
    // on that state, so every decoder passes over it.
    do {
        state = mpeg2_parse(self->decoders[band].get());
    } while (state == STATE_INVALID);
    self->states[band] = state;
}

void BandDecoders::DecodeBand(void* context, int band) {
    auto* self = static_cast<BandDecoders*>(context);
    const auto start = std::chrono::steady_clock::now();
    const double cpuStart = ThreadCpuSeconds();
    ParseBand(context, band);
    const double cpuEnd = ThreadCpuSeconds();
    const auto end = std::chrono::steady_clock::now();
    self->bandSeconds[band] = std::chrono::duration<double>(end - self->stepStart).count();
    self->bandBusy[band] = std::chrono::duration<double>(end - start).count();
    self->bandRan[band] = cpuStart < 0 || cpuEnd < 0 ? -1 : cpuEnd - cpuStart;
    self->bandOnCaller[band] = std::this_thread::get_id() == self->caller;
    // A worker's CPU time for the band runs from the end of its last one:
    // going to sleep and waking up cost it more than many a band does.
    thread_local double lastEnd = -1;
    const bool sinceLast = self->bandRan[band] >= 0 && lastEnd >= 0 && lastEnd <= cpuStart;
    self->bandCpu[band] = sinceLast ? cpuEnd - lastEnd : self->bandRan[band];
    lastEnd = cpuEnd;
}

mpeg2_state_t BandDecoders::Parse() {
    if (Count() == 1) return mpeg2_parse(decoders[0].get());
    // Headers take next to nothing: only slices are worth the workers.
    if (inSlices) {
        const Plan& plan = plans[kind];
        stepStart = std::chrono::steady_clock::now();
        double cpuStart = -1;
        if (plan.bands > 1) {
            caller = std::this_thread::get_id();
            cpuStart = ThreadCpuSeconds();
            WorkerPool::Run(&BandDecoders::DecodeBand, this, plan.bands);
        } else {
            // One band's thread needs no watching, and the clock of a
            // thread's CPU time is a system call.
            ParseBand(this, 0);
        }
        // The decoders without a band only pass over the slices: not worth
        // a worker's wake-up.
        for (int band = plan.bands; band < Count(); ++band) ParseBand(this, band);
        // A step that took a picture's slices from the first to the last
        // shows how long each band took, and the picture.
        if (firstStepOfPicture && states[0] != STATE_BUFFER) {
            ++picturesOnBands[plan.bands];
            const double seconds =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - stepStart).count();
            // On one band the caller's time is all there is.
            double cpu = seconds;
            double running = 1;
            if (plan.bands > 1) {
                pace.Learn(plan.bands, plan.costs, bandSeconds);
                cpu = StepCpu(plan.bands, cpuStart);
                running = Running(plan.bands);
            }
            if (!forcedCount.load()) {
                if (choice.WantsSpareCores()) {
                    const double spare = spareCores.Sample();
                    choice.NoteSpareCores(spare, spareCores.Soon());
                }
                choice.Learn(chosen, pictureKind, seconds, cpu, running);
            }
        }
        firstStepOfPicture = false;
    } else {
        for (int band = 0; band < Count(); ++band) ParseBand(this, band);
    }
    const mpeg2_state_t state = states[0];
    for (const mpeg2_state_t other : states) divergences += other != state;
    if (state != STATE_BUFFER) inSlices = false;
    return state;
}

void BandDecoders::Reserve(size_t size) {
    if (Count() == 1) return;
    for (auto& input : inputs) {
        if (input.capacity() < size) input.reserve(size);
    }
    // A piece per start code at most, and start codes can overlap: one
    // every three bytes at most.
    if (pieces.capacity() < size / 3 + 2) pieces.reserve(size / 3 + 2);
    if (codes.capacity() < size / 3 + 2) codes.reserve(size / 3 + 2);
}

int32_t BandDecoders::Left() const {
    const int32_t left = mpeg2_getpos(decoders[0].get());
    if (!firstCopied) return left;
    // The first piece of the copy that holds the position; the position is
    // told in the bytes handed over.
    const size_t position = inputs[0].size() - static_cast<size_t>(left);
    auto piece = std::upper_bound(pieces.begin(), pieces.end(), position,
                                  [](size_t p, const Piece& piece) { return p < piece.copied; });
    if (piece == pieces.begin()) return static_cast<int32_t>(handedSize - position);
    --piece;
    return static_cast<int32_t>(handedSize - (piece->handed + (position - piece->copied)));
}

void BandDecoders::Buffer(uint8_t* start, uint8_t* end, const std::vector<uint32_t>& startCodes) {
    if (Count() == 1) {
        mpeg2_buffer(decoders[0].get(), start, end);
        return;
    }
    // A picture whose slices have begun keeps the plan it began with.
    const mpeg2_sequence_t* sequence = Info()->sequence;
    planned = !inSlices && sequence != nullptr;
    firstCopied = false;
    if (planned) {
        uint32_t sliceBytes[kMaxSliceRows] = {};
        IndexStartCodes(start, end, startCodes, sliceBytes);
        MakePlans(*sequence, sliceBytes);
        // On one band, the first decoder decodes every slice: it is given
        // the bytes themselves, as it would be alone.
        firstCopied = plans[0].bands > 1 || (fieldsPlanned && plans[1].bands > 1);
        SliceCodes bands[kMaxBands];
        PlannedSliceCodes(bands);
        CopyInputs(start, end, bands);
    }
    for (int band = 0; band < Count(); ++band) {
        if (planned && (band > 0 || firstCopied)) {
            uint8_t* copy = inputs[band].data();
            mpeg2_buffer(decoders[band].get(), copy, copy + inputs[band].size());
        } else {
            mpeg2_buffer(decoders[band].get(), start, end);
        }
    }
}

double BandDecoders::Running(int bands) const {
    double ran = 0;
    double busy = 0;
    for (int band = 0; band < bands; ++band) {
        if (bandRan[band] < 0) return 1;
        ran += bandRan[band];
        busy += bandBusy[band];
    }
    return busy > 0 ? std::min(1.0, ran / busy) : 1;
}

double BandDecoders::StepCpu(int bands, double callerStart) const {
    const double callerEnd = ThreadCpuSeconds();
    if (callerStart < 0 || callerEnd < 0) return -1;
    // The caller's time covers the bands it ran itself.
    double cpu = callerEnd - callerStart;
    for (int band = 0; band < bands; ++band) {
        if (bandCpu[band] < 0) return -1;
        if (!bandOnCaller[band]) cpu += bandCpu[band];
    }
    return cpu;
}

void BandDecoders::MakePlans(const mpeg2_sequence_t& sequence, const uint32_t* sliceBytes) {
    const int frameRows = static_cast<int>((sequence.height + 15) / 16);
    const int width = static_cast<int>((sequence.width + 15) / 16);
    const bool cut = sequence.picture_height <= kMaxCutHeight && frameRows <= kMaxSliceRows;
    // A progressive sequence has frame pictures only; should a field picture
    // come all the same, its bands miss slices, as damaged pictures do.
    fieldsPlanned = (sequence.flags & SEQ_FLAG_PROGRESSIVE_SEQUENCE) == 0;
    // A new count starts its pace afresh: the shares were learnt for other
    // cuts.
    int bands = choice.Bands();
    if (forcedCount.load()) bands = forcedVarying.load() ? 1 + forcedPlans++ % Count() : Count();
    if (bands != chosen) pace = BandPace();
    chosen = bands;
    for (int field = 0; field < 2; ++field) {
        Plan& plan = plans[field];
        // A field picture's slice rows are the field's.
        plan.rows = field ? (frameRows + 1) / 2 : frameRows;
        const int useful = forcedCount.load() ? chosen : std::max(1, plan.rows * width / kMacroblocksPerBand);
        plan.bands = cut ? std::min({chosen, plan.rows, useful}) : 1;
        plan.starts[0] = 0;
        plan.starts[1] = plan.rows;
        if (plan.bands > 1) {
            double costs[kMaxSliceRows];
            RowCosts(sliceBytes, plan.rows, costs);
            double shares[kMaxBands];
            pace.Shares(plan.bands, shares);
            CutRows(costs, plan.rows, plan.bands, shares, plan.starts);
            for (int band = 0; band < plan.bands; ++band) {
                plan.costs[band] = 0;
                for (int row = plan.starts[band]; row < plan.starts[band + 1]; ++row) plan.costs[band] += costs[row];
            }
        }
    }
}

namespace {

bool IsSlice(uint32_t code) { return code >= 0x01 && code <= 0xAF; }

// Zero bytes before a start code are stuffing (a constant-rate encoder puts
// kilobytes of them after a picture's last slice): a slice ends where its
// data do, plus a few zero bytes, all its bit reader ever looks at. The
// rest would only cost the decoder of that slice the time to copy it.
constexpr ptrdiff_t kStuffingKept = 8;

// Where the bytes of the slice whose start code is at `at` end, before the
// next start code at `next`. Stuffing runs long: it is stepped over a word
// at a time.
const uint8_t* SliceEnd(const uint8_t* at, const uint8_t* next) {
    const uint8_t* data = next;
    uint64_t word;
    while (data - at > 4 + 8 && (std::memcpy(&word, data - 8, 8), word == 0)) data -= 8;
    while (data - at > 4 && data[-1] == 0) --data;
    return std::min(next, data + kStuffingKept);
}

}  // namespace

void BandDecoders::IndexStartCodes(const uint8_t* start, const uint8_t* end, const std::vector<uint32_t>& startCodes,
                                   uint32_t* sliceBytes) {
    codes.clear();
    for (const uint32_t at : startCodes) codes.push_back(StartCode{start + at, nullptr, start[at + 3]});
    for (size_t i = 0; i < codes.size(); ++i) {
        StartCode& unit = codes[i];
        unit.end = i + 1 < codes.size() ? codes[i + 1].at : end;
        if (!IsSlice(unit.code)) continue;
        unit.end = SliceEnd(unit.at, unit.end);
        sliceBytes[unit.code - 1] += static_cast<uint32_t>(unit.end - unit.at);
    }
}

void BandDecoders::PlannedSliceCodes(SliceCodes* bands) const {
    for (int band = 0; band < Count(); ++band) {
        bands[band].first = band == 0 ? 1 : kNoSlices;
        bands[band].last = 0;
    }
    for (int field = 0; field < (fieldsPlanned ? 2 : 1); ++field) {
        const Plan& plan = plans[field];
        for (int band = 0; band < plan.bands; ++band) {
            if (band > 0) bands[band].first = std::min(bands[band].first, plan.starts[band] + 1);
            bands[band].last =
                std::max(bands[band].last, band == plan.bands - 1 ? kNoSlices : plan.starts[band + 1] + 1);
        }
    }
}

void BandDecoders::CopyInputs(const uint8_t* start, const uint8_t* end, const SliceCodes* bands) {
    for (auto& input : inputs) input.clear();
    pieces.clear();
    handedSize = static_cast<size_t>(end - start);
    const int firstBand = firstCopied ? 0 : 1;
    const auto keep = [&](int band, const uint8_t* from, const uint8_t* to) {
        std::vector<uint8_t>& input = inputs[band];
        if (band == 0) pieces.push_back(Piece{input.size(), static_cast<size_t>(from - start)});
        input.insert(input.end(), from, to);  // within the reserve
    };
    // What comes before the first start code goes to every decoder; then
    // each piece runs from a start code to the next.
    const uint8_t* firstCode = codes.empty() ? end : codes[0].at;
    if (firstCode > start) {
        for (int band = firstBand; band < Count(); ++band) keep(band, start, firstCode);
    }
    // A decoder that skips the first slice of a run gets its start code
    // alone: the code is what moves libmpeg2 on from the picture's headers,
    // and a slice skipped is only read up to the next code.
    bool runOfSlices = false;
    size_t nextCode[kMaxBands] = {};  // after the last start code each decoder got
    for (size_t i = 0; i < codes.size(); ++i) {
        const int code = static_cast<int>(codes[i].code);
        const bool slice = IsSlice(codes[i].code);
        for (int band = firstBand; band < Count(); ++band) {
            const bool own = code >= bands[band].first && code < bands[band].last;
            if (slice && runOfSlices && !own) continue;
            keep(band, codes[i].at, slice && !own ? codes[i].at + 4 : codes[i].end);
            nextCode[band] = i + 1;
        }
        runOfSlices = slice;
    }
    // libmpeg2 decodes a slice once it sees the start code after it. Bytes
    // that end within a run of slices (those held back, parsed before a
    // reset) would leave a decoder's last slice without the code that one
    // decoder sees after it: each decoder gets that code as well.
    for (int band = firstBand; band < Count(); ++band) {
        const size_t next = nextCode[band];
        if (next < codes.size()) keep(band, codes[next].at, codes[next].at + 4);
    }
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
}

void BandDecoders::StartPicture(const mpeg2_sequence_t& sequence, const mpeg2_picture_t& picture,
                                bool skipSlices) {
    if (Count() == 1) {
        mpeg2_skip(decoders[0].get(), skipSlices ? 1 : 0);
        return;
    }
    kind = picture.nb_fields == 1 ? 1 : 0;
    pictureKind = kind * 4 + (picture.flags & PIC_MASK_CODING_TYPE);
    // Bytes handed over before the sequence was known reached every decoder
    // whole: any plan fits them.
    if (!planned) {
        const uint32_t uniform[kMaxSliceRows] = {};
        MakePlans(sequence, uniform);
    }
    const Plan& plan = plans[kind];
    for (int band = 0; band < Count(); ++band) {
        mpeg2dec_t* decoder = decoders[band].get();
        if (skipSlices) {
            mpeg2_skip(decoder, 1);
        } else if (band >= plan.bands) {
            mpeg2_slice_region(decoder, kNoSlices, kNoSlices);
        } else {
            // The first band also takes codes below its rows, the last those
            // beyond them: every slice has its band.
            const int first = band == 0 ? 1 : plan.starts[band] + 1;
            const int end = band == plan.bands - 1 ? kNoSlices : plan.starts[band + 1] + 1;
            mpeg2_slice_region(decoder, first, end);
        }
    }
    inSlices = true;
    firstStepOfPicture = !skipSlices;
}

