/*
 * Feeds the decoder one packet at a time, first those waiting in the lead, then the reader's, and
 * after each one pulls frames until getFrame gives null. Frames within the wanted range get their
 * output time from WrittenTimes and go to the sinks in order, while the tally keeps the counts. A
 * sink's failure or an interruption makes the result false; finishing the sinks is left to the
 * caller.
 */
#include "host/decode_loop.h"

#include <chrono>
#include <cstring>

#include "host/interruption.h"
#include "host/progress_bar.h"
#include "host/repeat_counter.h"
#include "host/written_times.h"
#include "syntax/start_codes.h"

namespace {

// The sample borrows the bytes, so the vector must stay alive and unchanged while the sample is
// used.
MediaSample SampleOf(const std::vector<uint8_t>& bytes, int64_t timeCode) {
    MediaSample sample;
    std::memset(&sample, 0, sizeof sample);
    sample.data = bytes.data();
    sample.length = int32_t(bytes.size());
    sample.offset = 0;
    sample.timeCode = timeCode;
    return sample;
}

// Adds the time spent in its scope to a total.
class Stopwatch {
public:
    explicit Stopwatch(double* total) : total(total), start(std::chrono::steady_clock::now()) {}
    ~Stopwatch() {
        *total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }

private:
    double* total;
    std::chrono::steady_clock::time_point start;
};

}  // namespace

bool DecodeAll(const DecoderInfo& decoder, DecoderHandle handle, InputReader& reader, Lead& lead,
               const PictureRange& start, const std::vector<std::unique_ptr<PictureSink>>& sinks,
               bool quiet, DecodeTally* tally, std::string* error) {
    tally->taken.assign(sinks.size(), 0);
    RepeatCounter repeats;
    WrittenTimes writtenTimes;
    ProgressBar progress(!quiet);
    bool failed = false;
    // Pictures before the seek's first key frame may refer to pictures
    // before the seek point, and are not written, where the reader does not
    // leave them out itself.
    bool keyFrameSeen = !start.sought || reader.EntersAtKeyFrames();

    bool ended = false;  // a picture at or after start.to came
    // A negative count sets no limit. Both loops test this, so no further packet is read once the
    // last wanted picture is written.
    auto done = [&] { return ended || (start.count >= 0 && tally->pictures >= start.count); };
    auto drain = [&] {
        while (!failed && !done()) {
            const DecodedFrame* frame;
            {
                // The inner scope ends the timing before the sinks run, so their work is not
                // counted as decoding.
                Stopwatch watch(&tally->decoderSeconds);
                frame = decoder.getFrame(handle);
            }
            if (frame == nullptr) break;
            // Asked before the range checks, so that the counter also sees the frames left out.
            const bool repeat = repeats.IsRepeat(*frame);
            keyFrameSeen = keyFrameSeen || frame->keyFrame;
            if (!keyFrameSeen || frame->presentationTime < start.from) {
                ++tally->beforeStart;
                continue;
            }
            if (frame->presentationTime >= start.to) {
                ended = true;
                break;
            }
            tally->repeats += repeat;
            tally->keyFrames += frame->keyFrame;
            tally->covered += frame->duration;
            DecodedFrame written = *frame;
            written.presentationTime = writtenTimes.Next(frame->presentationTime, frame->duration);
            for (size_t i = 0; i < sinks.size(); ++i) {
                if (!sinks[i]->Add(written, tally->pictures, error)) {
                    failed = true;
                    break;
                }
                // Counted per sink, since a later sink may fail on the same picture: if the second
                // of two fails at once, taken is {1, 0} and pictures stays 0.
                ++tally->taken[i];
            }
            if (!failed) ++tally->pictures;
        }
    };
    auto push = [&](const std::vector<uint8_t>& bytes, int64_t timeCode) {
        const MediaSample sample = SampleOf(bytes, timeCode);
        {
            Stopwatch watch(&tally->decoderSeconds);
            decoder.putData(handle, &sample);
        }
        drain();
    };

    InputPacket packet;
    bool first = true;
    while (!failed && !done() && Interruption() == 0) {
        if (!lead.packets.empty()) {
            packet = std::move(lead.packets.front());
            lead.packets.pop_front();
        } else if (!reader.Next(&packet)) {
            break;
        }
        // Only the very first packet gets the start time in place of a missing one; later packets
        // keep their negative time.
        push(packet.bytes, first && packet.timeCode < 0 ? reader.StartTime() : packet.timeCode);
        first = false;
        progress.Update(tally->pictures, tally->covered, reader.Progress());
    }
    // At the input's normal end, a sequence end code lets the decoder hand over pictures it still
    // holds.
    if (!failed && !done() && Interruption() == 0) push({0x00, 0x00, 0x01, kSequenceEndCode}, -1);
    progress.Finish();
    return !failed && Interruption() == 0;
}
