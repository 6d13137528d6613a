#include "decoder/bands/band_decoders.h"

#include "decoder/bands/thread_cpu_time.h"
#include "probe/start_code.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <thread>

namespace {

// Slice start codes run from 1 to 0xAF; a region [0xB0, 0xB0) holds none.
constexpr int kNoSlices = 0xB0;
// Beyond 2800 lines a slice's row takes more bits than its start code.
constexpr unsigned kMaxCutHeight = 2800;
constexpr uint32_t kSequenceHeaderCode = 0xB3;
constexpr uint32_t kUserDataCode = 0xB2;
constexpr uint32_t kExtensionCode = 0xB5;
// A sequence header with its extensions and user data is a few hundred
// bytes; one that runs on longer is not kept, and its sequence keeps the
// decoders it has.
constexpr size_t kMaxHeaderBytes = 65536;

bool SameSequence(const mpeg2_sequence_t& a, const mpeg2_sequence_t& b) {
    return a.width == b.width && a.height == b.height && a.chroma_width == b.chroma_width &&
           a.chroma_height == b.chroma_height && a.flags == b.flags && a.picture_width == b.picture_width &&
           a.picture_height == b.picture_height && a.frame_period == b.frame_period && a.byte_rate == b.byte_rate;
}

}  // namespace

int BandDecoders::CountFor(int width, int height) {
    const int64_t macroblocks = ((int64_t{width} + 15) / 16) * ((int64_t{height} + 15) / 16);
    const int64_t useful = std::max<int64_t>(1, macroblocks / kMacroblocksPerBand);
    return static_cast<int>(std::min<int64_t>({WorkerPool::UsableCores(), kMaxBands, useful}));
}

BandDecoders::BandDecoders(BandSetting setting)
    : setting(setting), mayGrow(setting.count == 0 && WorkerPool::UsableCores() > 1) {
    if (mayGrow) {
        // The idle counts are read from now on: the first figure, which bands
        // wait for, may be in by the stream's first pictures.
        idleCores.reset(new IdleCores);
    }
    std::vector<Decoder> made;
    const int wanted = std::clamp(setting.count, 1, kMaxBands);
    for (int band = 0; band < wanted; ++band) made.emplace_back(OpenLibmpeg2());
    if (!Install(made, 0)) throw std::bad_alloc();
}

BandDecoders::~BandDecoders() = default;

bool BandDecoders::Install(std::vector<Decoder>& made, size_t reserve) {
    const int wanted = static_cast<int>(made.size());
    try {
        // Room for the bytes they are handed next (those handed last, or
        // their rest), so that handing them cannot fail.
        if (wanted > 1) Reserve(reserve);
        std::unique_ptr<WorkerPool::Lease> madeLease(wanted > 1 ? new WorkerPool::Lease : nullptr);
        std::vector<mpeg2_state_t> madeStates(wanted, STATE_BUFFER);
        std::vector<std::vector<uint8_t>> madeInputs(wanted);
        if (wanted > 1) {
            for (auto& copy : madeInputs) copy.reserve(reserve);
        }
        decoders.swap(made);
        lease.swap(madeLease);
        states.swap(madeStates);
        inputs.swap(madeInputs);
    } catch (const std::bad_alloc&) {
        return false;
    }
    input.SetCut(wanted > 1);
    count = BandCount(wanted);
    pace = BandPace();
    inSlices = false;
    planned = false;
    firstCopied = false;
    return true;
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
}

mpeg2_state_t BandDecoders::Parse() {
    if (Count() == 1) {
        const mpeg2_state_t state = mpeg2_parse(decoders[0].get());
        if (state == STATE_SEQUENCE) FollowSequence();
        return state;
    }
    // Headers take next to nothing: only slices are worth the workers.
    if (inSlices) {
        ParseSlices();
    } else {
        for (int band = 0; band < Count(); ++band) ParseBand(this, band);
    }
    const mpeg2_state_t state = states[0];
    int differing = 0;
    for (const mpeg2_state_t other : states) differing += other != state;
    // Decoders that went different ways may decode different pictures: the
    // first one goes on alone until the next sequence.
    if (differing > 0) count.StayOnOne();
    divergences += differing;
    if (state != STATE_BUFFER) inSlices = false;
    if (state == STATE_SEQUENCE) FollowSequence();
    return state;
}

void BandDecoders::ParseSlices() {
    const Plan& plan = plans[kind];
    stepStart = std::chrono::steady_clock::now();
    if (plan.bands > 1) {
        WorkerPool::Run(&BandDecoders::DecodeBand, this, plan.bands);
    } else {
        // One band's thread needs no watching, and the clock of a thread's
        // CPU time is a system call.
        ParseBand(this, 0);
    }
    // The decoders without a band only pass over the slices: not worth a
    // worker's wake-up.
    for (int band = plan.bands; band < Count(); ++band) ParseBand(this, band);
    // A step that took a picture's slices from the first to the last shows
    // what the picture cost.
    if (firstStepOfPicture && states[0] != STATE_BUFFER) {
        ++picturesOnBands[plan.bands];
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - stepStart).count();
        // On one band the caller's time is all there is. With more, the work
        // is the bands' own time, by their threads' CPU clocks where there
        // are any (not on Windows: its thread times count in scheduler
        // ticks), else by the clock.
        double work = wall;
        double running = 1;
        if (plan.bands > 1) {
            pace.Learn(plan.bands, plan.costs, bandSeconds);
            double ran = 0;
            double busy = 0;
            for (int band = 0; band < plan.bands; ++band) {
                ran = bandRan[band] < 0 || ran < 0 ? -1 : ran + bandRan[band];
                busy += bandBusy[band];
            }
            work = ran >= 0 ? ran : busy;
            running = ran >= 0 && busy > 0 ? std::min(1.0, ran / busy) : 1;
        }
        if (setting.count == 0) {
            if (count.WantsIdleCores() && idleCores != nullptr) count.NoteIdleCores(idleCores->Sample());
            count.Learn(chosen, pictureKind, wall, work, running);
        }
    }
    firstStepOfPicture = false;
}

void BandDecoders::Write(BufferStream& stream, const uint8_t* payload, int32_t size) {
    input.Write(stream, payload, size);
}

int32_t BandDecoders::Handable(const BufferStream& stream) const { return input.Handable(stream); }

void BandDecoders::Reserve(size_t size) {
    for (auto& copy : inputs) {
        if (copy.capacity() < size) copy.reserve(size);
    }
    // A piece per start code at most, and start codes can overlap: one
    // every three bytes at most.
    const size_t most = size / 3 + 2;
    if (pieces.capacity() < most) pieces.reserve(most);
    if (codes.capacity() < most) codes.reserve(most);
}

int32_t BandDecoders::Hand(BufferStream& stream, int32_t size, uint8_t* to) {
    if (Count() > 1) {
        Reserve(size_t(size));
        handedCodes.reserve(size_t(size) / 3 + 2);
    }
    const int32_t moved = input.Read(stream, size, to);
    handedCodes = input.HandedStartCodes();  // within the reserve
    NoteHeader(to, to + moved);
    Buffer(to, to + moved, handedCodes);
    return moved;
}

void BandDecoders::HandAgain(const uint8_t* rest) {
    KeepCodesFrom(rest);
    // The bytes were counted when first handed over.
    handedTotal -= handedEnd - rest;
    NoteHeader(rest, handedEnd);
    // With no sequence known after the full reset, bands take these bytes
    // uncut.
    Buffer(rest, handedEnd, handedCodes);
}

void BandDecoders::KeepCodesFrom(const uint8_t* rest) {
    const auto first = std::find_if(handedCodes.begin(), handedCodes.end(),
                                    [&](uint32_t at) { return handedStart + at >= rest; });
    handedCodes.erase(handedCodes.begin(), first);
    for (uint32_t& at : handedCodes) at -= static_cast<uint32_t>(rest - handedStart);
    handedStart = rest;
}

void BandDecoders::NoteHeader(const uint8_t* start, const uint8_t* end) {
    const int64_t startAt = handedTotal;
    handedTotal += end - start;
    handedStart = start;
    handedEnd = end;
    if (!mayGrow) return;
    const uint8_t* from = start;  // where the header's bytes go on from
    const auto open = [&](const uint8_t* at) {
        header.clear();
        headerStart = startAt + (at - start);
        headerOpen = true;
        from = at;
    };
    // From p on, to the end of the first start code that is not the
    // header's: its extensions and user data, or a later header's.
    const auto close = [&](const uint8_t* p) {
        uint32_t state = 0xFFFFFFFF;
        bool closed = false;
        while (p < end && !closed) {
            p = FindStartCode(p, end, &state);
            if ((state & 0xFFFFFF00) != 0x100) break;
            const uint32_t code = state & 0xFF;
            if (code == kSequenceHeaderCode) {
                open(p - 4);
            } else {
                closed = code != kExtensionCode && code != kUserDataCode;
            }
        }
        // A header too long to keep, or no memory to keep it in: its
        // sequence keeps the decoders it has.
        try {
            if (header.size() + size_t(p - from) > kMaxHeaderBytes) throw std::bad_alloc();
            header.insert(header.end(), from, p);
        } catch (const std::bad_alloc&) {
            headerStart = -1;
        }
        headerOpen = !closed && headerStart >= 0;
        return p;
    };
    const uint8_t* scanned = headerOpen ? close(start) : start;
    // The last header's code after that: memchr finds its 0xB3 at memory
    // speed, where a scan for every start code would cost one decoder a
    // share of a percent.
    const uint8_t* last = nullptr;
    for (const uint8_t* p = scanned; p < end; ++p) {
        p = static_cast<const uint8_t*>(std::memchr(p, int(kSequenceHeaderCode), size_t(end - p)));
        if (p == nullptr) break;
        if (p - scanned >= 3 && p[-1] == 1 && p[-2] == 0 && p[-3] == 0) last = p - 3;
    }
    if (last != nullptr) {
        open(last);
        close(last);
    }
}

void BandDecoders::FollowSequence() {
    const mpeg2_sequence_t sequence = *Info()->sequence;
    // What was measured was of other pictures, or of decoders that went
    // different ways.
    count.Reset();
    if (setting.count != 0) return;
    const int wanted = CountFor(int(sequence.width), int(sequence.height));
    if (wanted == Count()) return;
    // The decoders are at the start code after the sequence's header: new
    // ones are given the header up to there, then the rest of the bytes
    // handed over. Where the header was not seen whole, or new decoders do
    // not take it alike, the decoders stay as they are.
    const int32_t left = Left();
    const int64_t position = handedTotal - left;
    if (headerStart < 0 || position < headerStart || position - headerStart > int64_t(header.size())) return;
    const uint8_t* headerEnd = header.data() + (position - headerStart);
    std::vector<Decoder> made;
    try {
        for (int band = 0; band < wanted; ++band) made.emplace_back(OpenLibmpeg2());
    } catch (const std::bad_alloc&) {
        return;
    }
    for (const Decoder& decoder : made) {
        mpeg2_buffer(decoder.get(), header.data(), const_cast<uint8_t*>(headerEnd));
        if (mpeg2_parse(decoder.get()) != STATE_SEQUENCE || mpeg2_parse(decoder.get()) != STATE_BUFFER ||
            !SameSequence(*mpeg2_info(decoder.get())->sequence, sequence)) {
            return;
        }
    }
    if (!Install(made, size_t(left))) return;
    KeepCodesFrom(handedEnd - left);
    Buffer(handedStart, handedEnd, handedCodes);
    std::fill(states.begin(), states.end(), STATE_SEQUENCE);
}

void BandDecoders::Buffer(const uint8_t* start, const uint8_t* end, const std::vector<uint32_t>& startCodes) {
    // libmpeg2 only reads what it is handed.
    uint8_t* bytes = const_cast<uint8_t*>(start);
    uint8_t* bytesEnd = const_cast<uint8_t*>(end);
    if (Count() == 1) {
        mpeg2_buffer(decoders[0].get(), bytes, bytesEnd);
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
            mpeg2_buffer(decoders[band].get(), bytes, bytesEnd);
        }
    }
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
    int bands = count.Bands();
    if (setting.count != 0) bands = setting.varying ? 1 + forcedPlans++ % Count() : Count();
    if (bands != chosen) pace = BandPace();
    chosen = bands;
    for (int field = 0; field < 2; ++field) {
        Plan& plan = plans[field];
        // A field picture's slice rows are the field's.
        plan.rows = field ? (frameRows + 1) / 2 : frameRows;
        const int useful = setting.count != 0 ? chosen : std::max(1, plan.rows * width / kMacroblocksPerBand);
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
    // The decoders dropped what they held of a header.
    headerStart = -1;
    headerOpen = false;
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

