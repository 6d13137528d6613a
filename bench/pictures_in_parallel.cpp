// What decoding B pictures beside the next reference picture gives, and
// whether libmpeg2 gives the same pictures so, measured on a whole stream in
// memory (the bound of what a decoder fed as it plays can have): one
// libmpeg2 decoder ("R") decodes the I and P frames, two ("B0", "B1") the B
// frames in turn, each on a thread of its own. Every decoder parses every
// header; its copy of the stream has the other decoders' slices cut out but
// for the first slice code of each run, where libmpeg2 sets a picture's
// buffers up, and it skips the pictures not its own. All share the frame
// buffers (custom fbufs: a frame has the same buffer in every decoder). A B
// frame's slices wait until its backward reference is whole; R waits before
// it overwrites a reference buffer that a B frame still to come reads.
// Frame pictures only, as a bench tool: the decoder's own code is what the
// plug-in ships.
//
// libmpeg2 writes only the macroblocks that a slice codes: one that no slice
// covers (in a gap between a slice's end and the next one's start) keeps
// what its buffer held. So the pictures are compared with one decoder on the
// same eight buffers, each run starting on zeroed buffers; and, as a figure,
// with one decoder on three buffers rotated by libmpeg2 as the plug-in's
// are, which differs wherever a frame has such macroblocks (pictures in
// parallel need more buffers than three).
//
// Prints the frames whose hash differs from one decoder's on the same
// buffers (exit status 1 if any), those that differ from one decoder's on
// three, the speed-up over one decoder, and with FIRST a timeline of the 16
// frames from FIRST on, in columns of 0.5 ms.
//
// Usage: pictures_in_parallel STREAM [FIRST]
#include <inttypes.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

extern "C" {
#include <mpeg2dec/mpeg2.h>
}

using Bytes = std::vector<uint8_t>;

static uint64_t Hash(const uint8_t* p, size_t n, uint64_t h) {
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t w;
        memcpy(&w, p + i, 8);
        h = (h ^ w) * 0x100000001B3ull;
        h ^= h >> 29;
    }
    for (; i < n; ++i) h = (h ^ p[i]) * 0x100000001B3ull;
    return h;
}

struct Frame {
    int type;       // 1 I, 2 P, 3 B
    int refIndex;   // for I/P: which reference this is; for B: its backward reference
    int bIndex;     // for B: which B frame
};

struct Shared {
    int width = 0, height = 0, cw = 0, ch = 0;
    std::vector<Frame> frames;
    std::vector<uint8_t*> planes[3];  // 8 buffers: 0-3 references, 4-7 B frames
    std::vector<Bytes> storage;       // theirs, with room to align them
    std::vector<uint64_t> hashes;     // per frame, decode order
    std::mutex mutex;
    std::condition_variable changed;
    int refsDone = 0;                  // references decoded whole
    std::vector<char> bDone;           // per B frame
    int bDoneBelow = 0;                // every B frame below this index is done
    std::vector<int> firstBOfRef;      // the first B frame whose backward reference is r or later
    std::chrono::steady_clock::time_point origin;
    std::vector<double> began, ended;  // per frame, its decoder's, seconds from origin
};

static int BufferOf(const Shared& s, int frame) {
    const Frame& f = s.frames[frame];
    return f.type == 3 ? 4 + f.bIndex % 4 : f.refIndex % 4;
}

static uint64_t HashPlanes(const Shared& s, uint8_t* const planes[3]) {
    uint64_t h = 0xcbf29ce484222325ull;
    h = Hash(planes[0], size_t(s.width) * s.height, h);
    h = Hash(planes[1], size_t(s.cw) * s.ch, h);
    return Hash(planes[2], size_t(s.cw) * s.ch, h);
}

static uint64_t HashBuffer(const Shared& s, int buffer) {
    uint8_t* const planes[3] = {s.planes[0][buffer], s.planes[1][buffer], s.planes[2][buffer]};
    return HashPlanes(s, planes);
}

// The stream with the slices of the frames `keep` rejects cut out.
template <typename Keep>
static Bytes Cut(const Bytes& in, Keep keep) {
    Bytes out;
    out.reserve(in.size());
    int frame = -1;
    bool dropping = false;
    size_t i = 0;
    const size_t n = in.size();
    size_t from = 0;
    bool inRun = false;
    auto flush = [&](size_t to) {
        if (!dropping) out.insert(out.end(), in.begin() + from, in.begin() + to);
        from = to;
    };
    while (i + 3 < n) {
        if (in[i] == 0 && in[i + 1] == 0 && in[i + 2] == 1) {
            const uint8_t code = in[i + 3];
            flush(i);
            if (code == 0x00) ++frame;
            const bool slice = code >= 0x01 && code <= 0xAF;
            dropping = slice && frame >= 0 && !keep(frame);
            // libmpeg2 sets a picture's buffers up at its first slice code:
            // that one stays, without its bytes, and is skipped.
            if (dropping && !inRun) {
                out.insert(out.end(), in.begin() + i, in.begin() + i + 4);
                from = i + 4;
            }
            inRun = slice;
            i += 4;
        } else {
            ++i;
        }
    }
    flush(n);
    return out;
}

static std::vector<Frame> FramesOf(const Bytes& in) {
    std::vector<Frame> frames;
    int refs = 0, bs = 0;
    for (size_t i = 0; i + 5 < in.size(); ++i) {
        if (in[i] == 0 && in[i + 1] == 0 && in[i + 2] == 1 && in[i + 3] == 0) {
            const int type = (in[i + 5] >> 3) & 7;
            Frame f;
            f.type = type;
            if (type == 3) {
                f.refIndex = refs - 1;
                f.bIndex = bs++;
            } else {
                f.refIndex = refs++;
                f.bIndex = -1;
            }
            frames.push_back(f);
        }
    }
    return frames;
}

// One decoder over its copy; `mine(frame)` tells whose slices it decodes.
template <typename Mine>
static void Run(Shared& s, Bytes bytes, Mine mine) {
    mpeg2dec_t* d = mpeg2_init();
    mpeg2_buffer(d, bytes.data(), bytes.data() + bytes.size());
    int frame = -1;
    for (;;) {
        const mpeg2_state_t state = mpeg2_parse(d);
        if (state == STATE_BUFFER) break;
        if (state == STATE_SEQUENCE) {
            mpeg2_custom_fbuf(d, 1);
        } else if (state == STATE_PICTURE) {
            ++frame;
            const Frame& f = s.frames[frame];
            if (mine(frame)) {
                std::unique_lock<std::mutex> lock(s.mutex);
                if (f.type == 3) {
                    // Its backward reference whole.
                    s.changed.wait(lock, [&] { return s.refsDone > f.refIndex; });
                } else {
                    // The buffer's last reference (refIndex - 4) read by no B frame still to come:
                    // those whose backward reference is at most refIndex - 3.
                    const int limit = f.refIndex - 3;
                    s.changed.wait(lock, [&] {
                        if (limit < 0) return true;
                        return s.bDoneBelow >= s.firstBOfRef[limit + 1];
                    });
                }
            }
            const int b = BufferOf(s, frame);
            uint8_t* buf[3] = {s.planes[0][b], s.planes[1][b], s.planes[2][b]};
            mpeg2_set_buf(d, buf, nullptr);
            mpeg2_skip(d, mine(frame) ? 0 : 1);
            if (mine(frame)) s.began[frame] = std::chrono::duration<double>(std::chrono::steady_clock::now() - s.origin).count();
        } else if (state == STATE_SLICE || state == STATE_END || state == STATE_INVALID_END) {
            if (frame >= 0 && mine(frame)) {
                const Frame& f = s.frames[frame];
                s.ended[frame] = std::chrono::duration<double>(std::chrono::steady_clock::now() - s.origin).count();
                const uint64_t h = HashBuffer(s, BufferOf(s, frame));
                std::lock_guard<std::mutex> lock(s.mutex);
                s.hashes[frame] = h;
                if (f.type == 3) {
                    s.bDone[f.bIndex] = 1;
                    while (s.bDoneBelow < int(s.bDone.size()) && s.bDone[s.bDoneBelow]) ++s.bDoneBelow;
                } else {
                    s.refsDone = f.refIndex + 1;
                }
                s.changed.notify_all();
            }
        }
    }
    mpeg2_close(d);
}

// One decoder alone on three zeroed buffers lent at the sequence, which
// libmpeg2 rotates as its own: each frame's hash in decode order.
static std::vector<uint64_t> AloneOnThree(const Bytes& bytes, const Shared& s) {
    std::vector<uint64_t> hashes(s.frames.size());
    std::vector<Bytes> planes;
    for (int b = 0; b < 3; ++b) {
        planes.emplace_back(size_t(s.width) * s.height, 0);
        planes.emplace_back(size_t(s.cw) * s.ch, 0);
        planes.emplace_back(size_t(s.cw) * s.ch, 0);
    }
    mpeg2dec_t* d = mpeg2_init();
    mpeg2_buffer(d, const_cast<uint8_t*>(bytes.data()), const_cast<uint8_t*>(bytes.data()) + bytes.size());
    int frame = -1;
    const mpeg2_fbuf_t* current = nullptr;
    for (;;) {
        const mpeg2_state_t state = mpeg2_parse(d);
        if (state == STATE_BUFFER) break;
        if (state == STATE_SEQUENCE) {
            for (int b = 0; b < 3; ++b) {
                uint8_t* buf[3] = {planes[3 * b].data(), planes[3 * b + 1].data(), planes[3 * b + 2].data()};
                mpeg2_set_buf(d, buf, nullptr);
            }
        } else if (state == STATE_PICTURE) {
            ++frame;
            current = mpeg2_info(d)->current_fbuf;
        } else if (state == STATE_SLICE || state == STATE_END || state == STATE_INVALID_END) {
            if (frame >= 0 && current != nullptr) hashes[frame] = HashPlanes(s, current->buf);
        }
    }
    mpeg2_close(d);
    return hashes;
}

// One decoder alone: each frame's hash in decode order, from its own buffers.
static std::vector<uint64_t> Alone(const Bytes& bytes, Shared& s) {
    std::vector<uint64_t> hashes(s.frames.size());
    const Shared& t = s;
    mpeg2dec_t* d = mpeg2_init();
    mpeg2_buffer(d, const_cast<uint8_t*>(bytes.data()), const_cast<uint8_t*>(bytes.data()) + bytes.size());
    int frame = -1;
    for (;;) {
        const mpeg2_state_t state = mpeg2_parse(d);
        if (state == STATE_BUFFER) break;
        if (state == STATE_SEQUENCE) {
            mpeg2_custom_fbuf(d, 1);
        } else if (state == STATE_PICTURE) {
            ++frame;
            const int b = BufferOf(t, frame);
            uint8_t* buf[3] = {t.planes[0][b], t.planes[1][b], t.planes[2][b]};
            mpeg2_set_buf(d, buf, nullptr);
        } else if (state == STATE_SLICE || state == STATE_END || state == STATE_INVALID_END) {
            if (frame >= 0) hashes[frame] = HashBuffer(t, BufferOf(t, frame));
        }
    }
    mpeg2_close(d);
    return hashes;
}

int main(int argc, char** argv) {
    if (argc < 2) {
        fprintf(stderr, "usage: pictures_in_parallel STREAM [FIRST]\n");
        return 2;
    }
    FILE* f = fopen(argv[1], "rb");
    if (f == nullptr) {
        perror(argv[1]);
        return 2;
    }
    Bytes in;
    uint8_t chunk[65536];
    size_t got;
    while ((got = fread(chunk, 1, sizeof chunk, f)) > 0) in.insert(in.end(), chunk, chunk + got);
    const bool unread = ferror(f) != 0;
    if (unread) perror(argv[1]);
    fclose(f);
    if (unread) return 2;
    const uint8_t end[4] = {0, 0, 1, 0xB7};
    in.insert(in.end(), end, end + 4);
    mpeg2_accel(MPEG2_ACCEL_DETECT);

    Shared s;
    s.frames = FramesOf(in);
    {
        // The size, from a decoder's first sequence.
        mpeg2dec_t* d = mpeg2_init();
        mpeg2_buffer(d, in.data(), in.data() + std::min<size_t>(in.size(), 4096));
        mpeg2_state_t state;
        while ((state = mpeg2_parse(d)) != STATE_SEQUENCE && state != STATE_BUFFER) {
        }
        if (state == STATE_BUFFER) {
            fprintf(stderr, "%s: no sequence header in its first 4096 bytes\n", argv[1]);
            return 2;
        }
        const mpeg2_sequence_t* q = mpeg2_info(d)->sequence;
        s.width = q->width;
        s.height = q->height;
        s.cw = q->chroma_width;
        s.ch = q->chroma_height;
        mpeg2_close(d);
    }
    for (int p = 0; p < 3; ++p) {
        for (int b = 0; b < 8; ++b) {
            const size_t size = p == 0 ? size_t(s.width) * s.height : size_t(s.cw) * s.ch;
            s.storage.emplace_back(size + 64, 0);
            const uintptr_t at = reinterpret_cast<uintptr_t>(s.storage.back().data());
            s.planes[p].push_back(s.storage.back().data() + (64 - at % 64) % 64);
        }
    }
    int refs = 0, bs = 0;
    for (const Frame& fr : s.frames) (fr.type == 3 ? bs : refs)++;
    // firstBOfRef[r]: the first B frame whose backward reference is r or more.
    s.firstBOfRef.assign(refs + 2, bs);
    for (int r = refs + 1; r >= 0; --r) {
        for (const Frame& fr : s.frames) {
            if (fr.type == 3 && fr.refIndex >= r) {
                s.firstBOfRef[r] = fr.bIndex;
                break;
            }
        }
    }
    s.hashes.assign(s.frames.size(), 0);
    s.bDone.assign(bs, 0);

    const auto t0 = std::chrono::steady_clock::now();
    const std::vector<uint64_t> alone = Alone(in, s);
    const auto t1 = std::chrono::steady_clock::now();
    // Both runs start on zeroed buffers: the one decoder's pictures left in
    // them would stand in for macroblocks that no slice covers, and for any
    // that the decoders in parallel fail to write.
    for (Bytes& storage : s.storage) std::fill(storage.begin(), storage.end(), 0);

    const auto isRef = [&](int frame) { return s.frames[frame].type != 3; };
    const auto isB = [&](int frame, int k) { return s.frames[frame].type == 3 && s.frames[frame].bIndex % 2 == k; };
    const Bytes forR = Cut(in, isRef);
    const Bytes forB0 = Cut(in, [&](int fr) { return isB(fr, 0); });
    const Bytes forB1 = Cut(in, [&](int fr) { return isB(fr, 1); });
    s.began.assign(s.frames.size(), 0);
    s.ended.assign(s.frames.size(), 0);
    const auto t2 = std::chrono::steady_clock::now();
    s.origin = t2;
    std::thread r([&] { Run(s, forR, isRef); });
    std::thread b0([&] { Run(s, forB0, [&](int fr) { return isB(fr, 0); }); });
    std::thread b1([&] { Run(s, forB1, [&](int fr) { return isB(fr, 1); }); });
    r.join();
    b0.join();
    b1.join();
    const auto t3 = std::chrono::steady_clock::now();
    const std::vector<uint64_t> onThree = AloneOnThree(in, s);
    int differ = 0, differFromThree = 0;
    for (size_t i = 0; i < s.frames.size(); ++i) {
        differ += s.hashes[i] != alone[i];
        differFromThree += s.hashes[i] != onThree[i];
    }
    const double one = std::chrono::duration<double>(t1 - t0).count();
    const double par = std::chrono::duration<double>(t3 - t2).count();
    printf("%s: %zu frames (%d B), %d differ (%d from one decoder on three buffers); one decoder %.3f s, "
           "R+B0+B1 %.3f s: %.2fx\n",
           argv[1], s.frames.size(), bs, differ, differFromThree, one, par, one / par);
    if (argc > 2) {
        // A timeline of the frames from argv[2] on: one row per decoder, a column per 0.5 ms.
        const int first = atoi(argv[2]);
        const int last = std::min<int>(first + 16, int(s.frames.size()));
        const double t0 = s.began[first];
        const char* names[] = {"R ", "B0", "B1"};
        for (int row = 0; row < 3; ++row) {
            std::string line(120, ' ');
            for (int fr = first; fr < last; ++fr) {
                const Frame& x = s.frames[fr];
                const int who = x.type != 3 ? 0 : 1 + x.bIndex % 2;
                if (who != row) continue;
                const int a = int((s.began[fr] - t0) / 0.5e-3), b = int((s.ended[fr] - t0) / 0.5e-3);
                const char mark = " IPB"[x.type];
                for (int c = std::max(a, 0); c <= b && c < 120; ++c) line[c] = c == a ? mark : '-';
            }
            printf("%s |%s\n", names[row], line.c_str());
        }
    }
    return differ != 0;
}
