#include "decoder/bands/sequence_decoders.h"

#include <algorithm>
#include <chrono>
#include <new>


namespace {

bool SameSequence(const mpeg2_sequence_t& a, const mpeg2_sequence_t& b) {
    return a.width == b.width && a.height == b.height && a.chroma_width == b.chroma_width &&
           a.chroma_height == b.chroma_height && a.flags == b.flags && a.picture_width == b.picture_width &&
           a.picture_height == b.picture_height && a.frame_period == b.frame_period && a.byte_rate == b.byte_rate;
}

}  // namespace

int SequenceDecoders::CountFor(int width, int height, Machine& machine) {
    const int64_t macroblocks = ((int64_t{width} + 15) / 16) * ((int64_t{height} + 15) / 16);
    const int64_t useful = std::max<int64_t>(1, macroblocks / BandPlan::kMacroblocksPerBand);
    return static_cast<int>(std::min<int64_t>({machine.UsableCores(), kMaxBands, useful}));
}

SequenceDecoders::SequenceDecoders(BandSetting setting)
    : setting(setting),
      mayGrow(setting.count == 0 && setting.Seen().UsableCores() > 1),
      plan(setting, mayGrow, std::clamp(setting.count, 1, kMaxBands)) {
    std::vector<Decoder> made;
    const int wanted = std::clamp(setting.count, 1, kMaxBands);
    for (int band = 0; band < wanted; ++band) made.emplace_back(OpenLibmpeg2());
    if (!Install(made, 0)) throw std::bad_alloc();
}

bool SequenceDecoders::Install(std::vector<Decoder>& made, size_t reserve) {
    const int wanted = static_cast<int>(made.size());
    try {
        // Room for the bytes they are handed next (the rest of the last
        // span), so that handing them cannot fail.
        BandCopies madeCopies(wanted > 1 ? wanted : 0, wanted > 1 ? reserve : 0);
        std::unique_ptr<WorkerPool::Lease> madeLease(wanted > 1 ? new WorkerPool::Lease : nullptr);
        std::vector<mpeg2_state_t> madeStates(wanted, STATE_BUFFER);
        decoders.swap(made);
        lease.swap(madeLease);
        states.swap(madeStates);
        copies = std::move(madeCopies);
    } catch (const std::bad_alloc&) {
        return false;
    }
    plan.Restart(wanted);
    inSlices = false;
    planned = false;
    firstCopied = false;
    return true;
}

int32_t SequenceDecoders::Left() const {
    const int32_t left = mpeg2_getpos(decoders[0].get());
    return firstCopied ? copies.LeftOfSpan(left) : left;
}

void SequenceDecoders::ParseBand(void* context, int band) {
    auto* self = static_cast<SequenceDecoders*>(context);
    mpeg2_state_t state;
    // A decoder that decodes a slice longer than its slice buffer stops once
    // more, with STATE_INVALID, than those that skip the slice. Nothing acts
    // on that state, so every decoder passes over it.
    do {
        state = mpeg2_parse(self->decoders[band].get());
    } while (state == STATE_INVALID);
    self->states[band] = state;
}

void SequenceDecoders::DecodeBand(void* context, int band) {
    auto* self = static_cast<SequenceDecoders*>(context);
    Machine& machine = self->setting.Seen();
    const auto start = machine.Now();
    const double cpuStart = machine.ThreadCpuSeconds();
    ParseBand(context, band);
    const double cpuEnd = machine.ThreadCpuSeconds();
    const auto end = machine.Now();
    self->plan.BandTimed(band, start, end, cpuStart < 0 || cpuEnd < 0 ? -1 : cpuEnd - cpuStart);
}

mpeg2_state_t SequenceDecoders::Parse() {
    if (Count() == 1) return mpeg2_parse(decoders[0].get());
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
    if (differing > 0) plan.StayOnOne();
    divergences += differing;
    if (state != STATE_BUFFER) inSlices = false;
    return state;
}

void SequenceDecoders::ParseSlices() {
    plan.StepBegins();
    const int bands = plan.Bands();
    if (bands > 1) {
        WorkerPool::Run(&SequenceDecoders::DecodeBand, this, bands);
    } else {
        // One band's thread needs no watching, and the clock of a thread's
        // CPU time is a system call.
        ParseBand(this, 0);
    }
    // The decoders without a band only pass over the slices: not worth a
    // worker's wake-up.
    for (int band = bands; band < Count(); ++band) ParseBand(this, band);
    plan.StepEnds(states[0] != STATE_BUFFER);
}

void SequenceDecoders::Reserve(int32_t size) {
    if (Count() > 1) copies.Reserve(size_t(size));
}

void SequenceDecoders::Buffer(const InputSpan& span) {
    if (mayGrow) header.Note(span);
    Distribute(span);
}

void SequenceDecoders::Distribute(const InputSpan& span) {
    // libmpeg2 only reads what it is handed.
    uint8_t* bytes = const_cast<uint8_t*>(span.bytes);
    uint8_t* bytesEnd = const_cast<uint8_t*>(span.End());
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
        copies.Index(span, sliceBytes);
        plan.Make(*sequence, sliceBytes);
        // On one band, the first decoder decodes every slice: it is given
        // the bytes themselves, as it would be alone.
        firstCopied = plan.Cuts();
        SliceCodes codes[kMaxBands];
        for (int band = 0; band < Count(); ++band) codes[band] = plan.Planned(band);
        copies.Cut(span, codes, firstCopied ? 0 : 1);
    }
    for (int band = 0; band < Count(); ++band) {
        if (planned && (band > 0 || firstCopied)) {
            uint8_t* copy = const_cast<uint8_t*>(copies.Copy(band).data());
            mpeg2_buffer(decoders[band].get(), copy, copy + copies.Copy(band).size());
        } else {
            mpeg2_buffer(decoders[band].get(), bytes, bytesEnd);
        }
    }
}

void SequenceDecoders::FollowSequence(const InputSpan& rest) {
    const mpeg2_sequence_t sequence = *Info()->sequence;
    plan.NewSequence();
    if (setting.count != 0) return;
    const int wanted = CountFor(int(sequence.width), int(sequence.height), setting.Seen());
    if (wanted == Count()) return;
    // The decoders are at the start code after the sequence's header: the
    // first goes on, new ones are given the header up to there, then all the
    // rest of the span. The first one's view stands for all (Info()), and
    // libmpeg2 shows some pictures (the last one, at a sequence end after a
    // B picture it skipped) from the records of pictures before, which only
    // a decoder that parsed those holds. Where the header was not seen
    // whole, or new decoders do not take it alike, the decoders stay as
    // they are.
    const uint8_t* kept = nullptr;
    size_t keptSize = 0;
    if (!header.UpTo(rest.position, &kept, &keptSize)) return;
    std::vector<Decoder> made(1);
    try {
        for (int band = 1; band < wanted; ++band) made.emplace_back(OpenLibmpeg2());
    } catch (const std::bad_alloc&) {
        return;
    }
    uint8_t* headerBytes = const_cast<uint8_t*>(kept);
    for (int band = 1; band < wanted; ++band) {
        mpeg2dec_t* decoder = made[band].get();
        mpeg2_buffer(decoder, headerBytes, headerBytes + keptSize);
        if (mpeg2_parse(decoder) != STATE_SEQUENCE || mpeg2_parse(decoder) != STATE_BUFFER ||
            !SameSequence(*mpeg2_info(decoder)->sequence, sequence)) {
            return;
        }
    }
    made[0] = std::move(decoders[0]);
    if (!Install(made, size_t(rest.size))) {
        decoders[0] = std::move(made[0]);
        return;
    }
    Distribute(rest);
    std::fill(states.begin(), states.end(), STATE_SEQUENCE);
}

void SequenceDecoders::Reset(int fullReset) {
    for (auto& decoder : decoders) mpeg2_reset(decoder.get(), fullReset);
    inSlices = false;
    header.Forget();
}

void SequenceDecoders::LendFrames(FrameBuffers& frames) {
    for (int band = 0; band < Count(); ++band) {
        // libmpeg2 takes frames only at a sequence it has just started (its
        // count of those lent starts afresh there): a band decoder that went
        // another way would store them past its three records.
        if (Count() > 1 && states[band] != STATE_SEQUENCE) continue;
        for (int frame = 0; frame < FrameBuffers::kFrames; ++frame) {
            mpeg2_set_buf(decoders[band].get(), frames.Planes(frame), nullptr);
        }
    }
}

void SequenceDecoders::StartPicture(const mpeg2_sequence_t& sequence, const mpeg2_picture_t& picture,
                                    bool skipSlices) {
    if (Count() == 1) {
        mpeg2_skip(decoders[0].get(), skipSlices ? 1 : 0);
        return;
    }
    plan.StartPicture(picture, !skipSlices);
    // Bytes handed over before the sequence was known reached every decoder
    // whole: any plan fits them.
    if (!planned) {
        const uint32_t uniform[kMaxSliceRows] = {};
        plan.Make(sequence, uniform);
    }
    for (int band = 0; band < Count(); ++band) {
        mpeg2dec_t* decoder = decoders[band].get();
        if (skipSlices) {
            mpeg2_skip(decoder, 1);
        } else {
            const SliceCodes region = plan.Region(band);
            mpeg2_slice_region(decoder, region.first, region.last);
        }
    }
    inSlices = true;
}
