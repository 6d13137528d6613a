#include "host/input/coded_picture.h"

CodedPicture ReadCodedPicture(const uint8_t* bytes, size_t size) {
    CodedPicture picture;
    for (size_t i = 0; i + 5 < size; ++i) {
        if (bytes[i + 2] > 1) {
            i += 2;  // no start code prefix ends before i + 3
            continue;
        }
        if (bytes[i] != 0 || bytes[i + 1] != 0 || bytes[i + 2] != 1) continue;
        const uint8_t* code = bytes + i + 3;
        if (code[0] == 0xB3) {
            picture.sequenceHeader = true;
        } else if (code[0] == 0xB8 && i + 8 <= size) {
            // 25 bits of time code, then closed_gop and broken_link.
            picture.gopHeader = true;
            picture.closedGop = (code[4] & 0x40) != 0;
            picture.brokenLink = (code[4] & 0x20) != 0;
        } else if (code[0] == 0x00) {
            // 10 bits of temporal reference, then 3 of coding type.
            picture.type = (code[2] >> 3) & 7;
            return picture;
        }
    }
    return picture;
}
