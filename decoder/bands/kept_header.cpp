#include "decoder/bands/kept_header.h"

#include <cstring>
#include <new>

#include "syntax/start_code_scan.h"
#include "syntax/start_codes.h"

void KeptHeader::Forget() {
    start = -1;
    open = false;
}

bool KeptHeader::UpTo(int64_t position, const uint8_t** bytes, size_t* size) const {
    if (start < 0 || position < start || position - start > int64_t(header.size())) return false;
    *bytes = header.data();
    *size = size_t(position - start);
    return true;
}

void KeptHeader::Note(const InputSpan& span) {
    const uint8_t* const end = span.End();
    const uint8_t* from = span.bytes;  // where the header's bytes go on from
    const auto openAt = [&](const uint8_t* at) {
        header.clear();
        start = span.position + (at - span.bytes);
        open = true;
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
                openAt(p - 4);
            } else {
                closed = code != kExtensionCode && code != kUserDataCode;
            }
        }
        // A header too long to keep, or no memory to keep it in: its
        // sequence keeps the decoders it has.
        try {
            if (header.size() + size_t(p - from) > kMaxBytes) throw std::bad_alloc();
            header.insert(header.end(), from, p);
        } catch (const std::bad_alloc&) {
            start = -1;
        }
        open = !closed && start >= 0;
        return p;
    };
    const uint8_t* scanned = open ? close(span.bytes) : span.bytes;
    // The last header's code after that.
    const uint8_t* last = nullptr;
    for (const uint8_t* p = scanned; p < end; ++p) {
        p = static_cast<const uint8_t*>(std::memchr(p, int(kSequenceHeaderCode), size_t(end - p)));
        if (p == nullptr) break;
        if (p - scanned >= 3 && p[-1] == 1 && p[-2] == 0 && p[-3] == 0) last = p - 3;
    }
    if (last != nullptr) {
        openAt(last);
        close(last);
    }
}
