/*
 * Cuts a byte stream that arrives in pieces into start codes, each passed to the PictureCount with
 * the bytes after it. Add() and End() append to held; Scan() reports what is complete and erases
 * it. Nothing may be added after End(), which closes the count.
 */
#include "host/input/start_code_feed.h"

#include <algorithm>

#include "syntax/start_code_scan.h"
#include "syntax/start_codes.h"

void StartCodeFeed::Add(const uint8_t* bytes, size_t size) {
    held.insert(held.end(), bytes, bytes + size);
    Scan(false);
}

void StartCodeFeed::End() {
    const uint8_t end[] = {0x00, 0x00, 0x01, kSequenceEndCode};
    held.insert(held.end(), end, end + sizeof end);
    Scan(true);
    count.End();
}

void StartCodeFeed::Scan(bool ended) {
    constexpr size_t kHeaderBytes = PictureCount::kHeaderBytes;
    const uint8_t* const begin = held.data();
    const uint8_t* const end = begin + held.size();
    // What is kept for the next bytes: a start code's prefix may begin in
    // the last 3 bytes, and a start code needs its header bytes.
    size_t keep = held.size() > 3 ? held.size() - 3 : 0;
    for (const uint8_t* p = begin;;) {
        uint32_t state = kFreshScan;
        p = FindStartCode(p, end, &state);
        if (!StartCodeFound(state)) break;
        const size_t after = size_t(p - begin);
        // With a code at 100 and 110 bytes held, only 6 of its 16 bytes are there: keep becomes
        // 100, and the next Scan() finds it again.
        if (!ended && held.size() - after < kHeaderBytes) {
            keep = after - 4;
            break;
        }
        count.StartCode(heldOffset + int64_t(after) - 4, uint8_t(state), p,
                        std::min(kHeaderBytes, held.size() - after));
    }
    if (ended) keep = held.size();
    held.erase(held.begin(), held.begin() + std::ptrdiff_t(keep));
    heldOffset += int64_t(keep);
}
