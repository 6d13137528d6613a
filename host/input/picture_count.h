// Counts the pictures the plug-in returns for a raw elementary stream, from
// its start codes and the first bytes of its headers, and finds where a
// decoder can be entered after a reset. The plug-in stamps a stream that has
// one time code, at its start, 0, one frame, two frames... so a picture's
// time is its count times the frame duration.
//
// The count is a model of libmpeg2 0.5.1 as the plug-in drives it: its
// header parser (which headers it takes in which state, which it rejects),
// its release of pictures in display order (through its picture slots and
// three frame buffers, as it rotates them), the ends of its sequences, and
// the plug-in's own rules (a picture is returned at STATE_SLICE, STATE_END
// and STATE_INVALID_END; a second output follows a picture returned when the
// picture decoded then repeats its first field; a sequence whose frame
// buffers would be too large is skipped). So, as libmpeg2 takes damage: a
// picture whose first slice (slice 1) is lost, or whose slices follow no
// picture header, is dropped whole, not counted, and the reference pictures
// go on without it; slices in any other order all go into their picture;
// the slices of a picture whose header is lost go into the picture before
// it; a lost group or repeated sequence header changes nothing, a lost
// sequence end leaves the last reference picture to the next end; the end
// code the host pushes after a cut ends the last picture as any end does.
// Where libmpeg2's course depends on what the model does not see (bytes of
// a header it reads past the header's end, a header too long for its chunk
// buffer, a picture shown from a record left from before the sequence or an
// entry) the count is no longer certain: it stops, and so do the entries.
#ifndef MPEGVIDEO_HOST_INPUT_PICTURE_COUNT_H
#define MPEGVIDEO_HOST_INPUT_PICTURE_COUNT_H

#include <cstddef>
#include <cstdint>
#include <vector>

// Where to enter the stream: the decoder is first given the headers at
// [headersOffset, headersOffset + headersSize) (the sequence header in force
// at offset, with its extensions and the start code after them; none where
// no sequence is in force there), then reset, then given the bytes from
// offset on, the headers before an I picture. The first picture the decoder
// returns from there is the stream's count'th (from 0): the I picture, or
// the pictures libmpeg2 shows before it, B pictures whole in a closed GOP,
// else made of a reference the decoder never had. The I picture is the
// keyCount'th.
struct StreamEntry {
    int64_t offset = 0;
    int64_t count = 0;
    int64_t keyCount = 0;
    int64_t headersOffset = 0;
    int64_t headersSize = 0;
};

class PictureCount {
public:
    // The most bytes after a start code that StartCode() reads: the longest
    // header part that decides the count (a picture display extension's
    // marker bits).
    static constexpr size_t kHeaderBytes = 16;
    // The plug-in skips a sequence whose three frame buffers would take more
    // bytes than this (MpegDecoder::kMaxFrameBufferBytes, smaller in fuzz
    // builds).
#ifdef FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION
    static constexpr uint64_t kPluginFrameBufferCap = uint64_t{32} << 20;
#else
    static constexpr uint64_t kPluginFrameBufferCap = uint64_t{1} << 30;
#endif

    explicit PictureCount(uint64_t frameBufferCap = kPluginFrameBufferCap)
        : frameBufferCap(frameBufferCap) {}

    // Each start code (00 00 01 code) of the bytes the decoder is given, in
    // their order, with its offset and the bytes after it: kHeaderBytes of
    // them, fewer only at the input's end. The host gives the decoder a
    // sequence end code (00 00 01 B7) after the input's last byte: its
    // start codes come here too.
    void StartCode(int64_t offset, uint8_t code, const uint8_t* after, size_t size);
    // The input ends: the I pictures whose count is still open are no
    // entries.
    void End();

    // The entries whose count is known, in the order of the input: the
    // first sequence header (count 0), then one per I picture one can enter
    // at.
    const std::vector<StreamEntry>& Entries() const { return entries; }
    // The pictures returned so far, second outputs included; after End(),
    // the stream's total. Exact while Certain().
    int64_t Returned() const { return returned; }
    // False once the count met what it cannot follow: it stops there.
    bool Certain() const { return certain; }

private:
    // libmpeg2's states, as far as the count depends on them.
    enum class State { kInvalid, kSequence, kGop, kPicture, kPicture2nd, kSlice1st, kSlice };
    // What libmpeg2 does with the next start code: looks for a header
    // (mpeg2_seek_header), parses a run of headers (mpeg2_parse_header),
    // or decodes slices (mpeg2_parse).
    enum class Mode { kSeek, kHeaders, kSlices };

    struct Sequence {
        uint32_t pictureWidth = 0, pictureHeight = 0;
        uint32_t width = 0, height = 0;  // coded: 16-aligned, 32 rows for an interlaced one
        uint32_t chromaWidth = 0, chromaHeight = 0;
        bool lowDelay = false;
        bool progressive = true;
        bool operator!=(const Sequence& other) const;
    };
    // One of libmpeg2's four picture records (two per frame, for fields).
    struct PictureSlot {
        int64_t id = -1;  // of the picture (its first field), counted from 0
        int type = 0;     // 1 I, 2 P, 3 B, 4 D
        int fields = 2;   // nb_fields: 1 a field, 3 or 6 a repeated first field
        bool topFirst = false;
    };
    // An I picture one may enter at, until its counts are known and every
    // frame buffer holds what it holds in an entered decoder.
    struct Candidate {
        StreamEntry entry;
        int64_t picture = -1;
        bool shown = false;     // keyCount is known
        bool usable = true;     // an entered decoder makes the full decode's pictures
        bool reported = false;  // a STATE_SLICE came since its decoding began
        bool whole = false;     // a frame picture, or both its fields decoded
        // The frame buffers (bits 0 to 2) a whole picture was decoded into
        // since: they hold the same in an entered decoder.
        int clean = 0;
    };

    void Handle(int64_t offset, uint8_t code);
    bool ParseHeader(int64_t nextOffset);
    bool ParseSequenceHeader(const uint8_t* b);
    bool ParseExtension(const uint8_t* b);
    bool Known(size_t bytes);
    void FinishSequence(int64_t nextOffset);
    void FinishPicture();
    void SetFrameBuffer(bool bType);
    void FinishSlices();
    void ShowAtEnd();
    void InitState();
    void ResetInfo();
    void Return(int slot, int buffer);
    void Written(int buffer, bool whole);
    void CheckLoneField();
    void Settle();
    void Uncertain();

    const uint64_t frameBufferCap;
    bool certain = true;

    // The header being read: its code, offset and first bytes.
    Mode mode = Mode::kSeek;
    uint8_t headerCode = 0;
    int64_t headerOffset = 0;
    uint8_t header[kHeaderBytes] = {};
    size_t headerSize = 0;
    size_t headerKnown = 0;  // of header[]: what libmpeg2's chunk holds
    int64_t runStart = 0;    // of the run of headers mpeg2_parse_header reads

    State state = State::kInvalid;
    int extensions = 0;  // ext_state: the extensions libmpeg2 takes next
    bool haveSequence = false;
    Sequence sequence, newSequence;
    int64_t newSequenceOffset = 0;
    int64_t inForceOffset = 0, inForceSize = 0;  // the sequence header in force, as StreamEntry's

    PictureSlot newPicture;
    int newMatrices = 0;  // copy_matrix: the quantiser matrices the picture's extension loads
    bool matricesFromPictures = false;  // since the last sequence header
    int codingType = 1;
    int slot = 0;  // of the picture decoded last
    PictureSlot slots[4];
    int frameBuffers[3] = {0, 1, 2};  // fbuf[0..2]: which of the three each is
    int64_t contents[3] = {-1, -1, -1};  // the picture each of the three holds
    bool first = true;
    int64_t nextPicture = 0;
    int64_t sequenceStart = 0;  // the first picture since mpeg2_header_state_init
    int loneField = -1;  // the frame buffer of a first field whose second has not come

    // mpeg2_info_t's display_picture and display_fbuf, and the plug-in's
    // own state.
    int displaySlot = -1;
    int displayBuffer = -1;
    bool repeatTest = false;
    bool pictureSinceEnd = false;
    int64_t returned = 0;

    bool started = false;      // a sequence header was seen
    int64_t unitStart = 0;     // where the headers since the last slice or sequence end begin
    int64_t unitInForceOffset = 0, unitInForceSize = 0;  // the sequence header in force there
    bool unitOpen = false;
    int skipOwner = -1;        // the candidate whose decoding set the display that an entry there lacks
    std::vector<Candidate> candidates;
    size_t settled = 0;        // of candidates
    int64_t settledPicture = -1;  // the I picture of the last entry
    bool ended = false;
    std::vector<StreamEntry> entries;
};

#endif
