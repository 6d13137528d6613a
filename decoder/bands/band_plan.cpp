#include "decoder/bands/band_plan.h"

#include <algorithm>

namespace {

// Beyond 2800 lines a slice's row takes more bits than its start code.
constexpr unsigned kMaxCutHeight = 2800;

// A band must have at least what handing it to a worker and waiting for it
// takes of a picture's work: below that a band more cannot make a picture
// faster (n bands of work w take w + the handover, against n w on one).
// Whether it does above that, the gain after going up tells.
constexpr double kHandoversPerBand = 1;

}  // namespace

BandPlan::BandPlan(BandSetting setting, bool readIdleCores, int decoders) : setting(setting) {
    // The idle counts are read from the start: the first figure, which bands
    // wait for, may be in by the stream's first pictures.
    if (readIdleCores) idleCores.reset(new IdleCores(setting.Seen()));
    Restart(decoders);
}

void BandPlan::Restart(int made) {
    decoders = made;
    // Timing a wake-up takes workers, which only decoders with bands hold.
    count = BandCount(made, made > 1 ? kHandoversPerBand * setting.Seen().HandoverSeconds() : 0);
    std::fill(paces, paces + kMaxBands + 1, BandPace());
}

void BandPlan::Make(const mpeg2_sequence_t& sequence, const uint32_t* sliceBytes) {
    const int frameRows = static_cast<int>((sequence.height + 15) / 16);
    const int width = static_cast<int>((sequence.width + 15) / 16);
    const bool cut = sequence.picture_height <= kMaxCutHeight && frameRows <= kMaxSliceRows;
    // A progressive sequence has frame pictures only; should a field picture
    // come all the same, its bands miss slices, as damaged pictures do.
    fieldsPlanned = (sequence.flags & SEQ_FLAG_PROGRESSIVE_SEQUENCE) == 0;
    // Each count keeps the pace learnt for its cuts: while a gain is checked
    // the count changes picture by picture.
    int bands = count.Bands();
    if (setting.count != 0) bands = setting.varying ? 1 + forcedPlans++ % decoders : decoders;
    chosen = bands;
    for (int field = 0; field < 2; ++field) {
        Cut& plan = plans[field];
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
            paces[chosen].Shares(plan.bands, shares);
            CutRows(costs, plan.rows, plan.bands, shares, plan.starts);
            for (int band = 0; band < plan.bands; ++band) {
                plan.costs[band] = 0;
                for (int row = plan.starts[band]; row < plan.starts[band + 1]; ++row) plan.costs[band] += costs[row];
            }
        }
    }
}

SliceCodes BandPlan::Planned(int band) const {
    SliceCodes codes{band == 0 ? kFirstSliceCode : kNoSlices, 0};
    for (int field = 0; field < (fieldsPlanned ? 2 : 1); ++field) {
        const Cut& plan = plans[field];
        if (band >= plan.bands) continue;
        if (band > 0) codes.first = std::min(codes.first, plan.starts[band] + 1);
        codes.last = std::max(codes.last, band == plan.bands - 1 ? kNoSlices : plan.starts[band + 1] + 1);
    }
    return codes;
}

void BandPlan::StartPicture(const mpeg2_picture_t& picture, bool timed) {
    fieldPicture = picture.nb_fields == 1 ? 1 : 0;
    pictureKind = fieldPicture * 4 + (picture.flags & PIC_MASK_CODING_TYPE);
    timedPicture = timed;
}

SliceCodes BandPlan::Region(int band) const {
    const Cut& plan = plans[fieldPicture];
    if (band >= plan.bands) return SliceCodes{kNoSlices, kNoSlices};
    // The first band also takes codes below its rows, the last those beyond
    // them.
    return SliceCodes{band == 0 ? kFirstSliceCode : plan.starts[band] + 1,
                      band == plan.bands - 1 ? kNoSlices : plan.starts[band + 1] + 1};
}

void BandPlan::BandTimed(int band, std::chrono::steady_clock::time_point start,
                         std::chrono::steady_clock::time_point end, double ran) {
    bandSeconds[band] = std::chrono::duration<double>(end - stepStart).count();
    bandBusy[band] = std::chrono::duration<double>(end - start).count();
    bandRan[band] = ran;
}

void BandPlan::StepEnds(bool pictureDone) {
    const bool timed = timedPicture;
    timedPicture = false;
    if (!timed || !pictureDone) return;
    const Cut& plan = plans[fieldPicture];
    ++picturesOnBands[plan.bands];
    const double wall = std::chrono::duration<double>(setting.Seen().Now() - stepStart).count();
    // On one band the caller's time is all there is. With more, the work is
    // the bands' own time, by their threads' CPU clocks where there are any
    // (not on Windows: its thread times count in scheduler ticks), else by
    // the clock.
    double work = wall;
    double running = 1;
    if (plan.bands > 1) {
        paces[chosen].Learn(plan.bands, plan.costs, bandSeconds);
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
        count.NoteSmallestBand(kHandoversPerBand * setting.Seen().HandoverSeconds());
        if (count.WantsIdleCores() && idleCores != nullptr) count.NoteIdleCores(idleCores->Sample());
        count.Learn(chosen, pictureKind, wall, work, running);
    }
}
