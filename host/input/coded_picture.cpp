/*
 * Walks the packet's start codes in order, noting sequence and GOP headers, and stops at the first
 * picture header it can read; without one, type stays 0 and the flags found are kept.
 */
#include "host/input/coded_picture.h"

#include "syntax/headers.h"
#include "syntax/start_code_scan.h"
#include "syntax/start_codes.h"

CodedPicture ReadCodedPicture(const uint8_t* bytes, size_t size) {
    CodedPicture picture;
    const uint8_t* const end = bytes + size;
    uint32_t state = kFreshScan;
    for (const uint8_t* p = bytes; p < end;) {
        p = FindStartCode(p, end, &state);
        if (!StartCodeFound(state)) break;
        const uint8_t code = uint8_t(state);
        const size_t left = size_t(end - p);
        GroupHeader group;
        PictureHeader header;
        // A sequence header counts by its code alone; an unreadable GOP or picture header is
        // passed over.
        if (code == kSequenceHeaderCode) {
            picture.sequenceHeader = true;
        } else if (code == kGroupCode && ReadGroupHeader(p, left, &group)) {
            picture.gopHeader = true;
            picture.closedGop = group.closedGop;
            picture.brokenLink = group.brokenLink;
        } else if (code == kPictureStartCode && ReadPictureHeader(p, left, &header)) {
            picture.type = header.pictureCodingType;
            return picture;
        }
    }
    return picture;
}
