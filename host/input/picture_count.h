// Counts the pictures the plug-in returns for a raw elementary stream, from
// its start codes alone, and finds where a decoder can be entered after a
// reset. The plug-in stamps a stream that has one time code, at its start,
// 0, one frame, two frames... so a picture's time is its count times the
// frame duration. The count follows libmpeg2's release of pictures in
// display order (a B picture at once, a reference picture when the next
// one is decoded or its sequence ends, any picture at once in a low-delay
// sequence) and the plug-in's second output of the picture a release comes
// with, when the picture decoded then repeats its first field (a frame
// picture with repeat_first_field and top_field_first).
#ifndef MPEGVIDEO_HOST_INPUT_PICTURE_COUNT_H
#define MPEGVIDEO_HOST_INPUT_PICTURE_COUNT_H

#include <cstddef>
#include <cstdint>
#include <vector>

// Where to enter the stream: its bytes are pushed from offset on, the
// headers before an I picture. The first picture the decoder returns from
// there is the stream's count'th (from 0): the I picture, or the B
// pictures after it that are shown before it, whole in a closed GOP, else
// made of a reference the decoder never had (they are pushed all the same:
// a quantiser matrix one of them carries holds for the pictures after it).
// The I picture is the keyCount'th.
struct StreamEntry {
    int64_t offset = 0;
    int64_t count = 0;
    int64_t keyCount = 0;
};

class PictureCount {
public:
    // The most bytes after a start code that StartCode() reads.
    static constexpr size_t kHeaderBytes = 6;

    // Each start code (00 00 01 code) in the order of the input, with its
    // offset and the bytes after it: kHeaderBytes of them, fewer only at
    // the input's end.
    void StartCode(int64_t offset, uint8_t code, const uint8_t* after, size_t size);
    // The input ends; the host pushes a sequence end code there.
    void End();

    // The entries whose count is known, in the order of the input: the
    // first sequence header (count 0), then one per I picture.
    const std::vector<StreamEntry>& Entries() const { return entries; }

private:
    // An I picture one can enter at, until its count is known.
    struct KeyFrame {
        StreamEntry entry;
        bool leading = true;     // no picture but B pictures decoded after it yet
        bool hasLeading = false;
        bool counted = false;
    };
    struct Picture {
        int64_t start = 0;    // where the headers before it begin
        int type = 0;         // 1 I, 2 P, 3 B, 4 D
        bool repeat = false;  // repeat_first_field with top_field_first, a frame picture
        bool field = false;   // a field picture, whose second field is one picture with it
        bool paired = false;  // its second field was seen
        bool sliced = false;  // a slice of its last field was seen
    };

    void FinishSequence();
    void Decoded();
    void Release(int keyFrame);
    void EndSequence();

    bool waiting = true;      // for a sequence header: at the start, after a sequence end
    bool unitOpen = false;    // headers were seen since the last slice or sequence end
    int64_t unitStart = 0;    // where the headers since then begin
    bool sequencePending = false;  // a sequence header whose extensions may follow
    int width = -1, height = -1, newWidth = 0, newHeight = 0;
    bool lowDelay = false, newLowDelay = false;

    bool reading = false;     // picture holds the one whose slices come
    Picture picture;
    int held = -1;            // the reference picture not yet released: its key frame, else -1
    bool holding = false;
    bool lastRepeat = false;  // of the picture decoded last
    int64_t returned = 0;     // the pictures returned so far, second outputs included

    std::vector<KeyFrame> keyFrames;
    std::vector<StreamEntry> entries;
};

#endif
