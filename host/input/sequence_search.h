// Finds the first sequence header of the input, however far in it is: a
// broadcast capture starts anywhere. Packets before it are dropped (the
// decoder could make nothing of them); it and the packets after it, up to
// the first picture's data, are kept for the decoder.
#ifndef MPEGVIDEO_HOST_INPUT_SEQUENCE_SEARCH_H
#define MPEGVIDEO_HOST_INPUT_SEQUENCE_SEARCH_H

#include <deque>
#include <vector>

#include "host/input/input_reader.h"
#include "host/input/stream_traits.h"

struct Lead {
    std::deque<InputPacket> packets;  // to decode first, from the one holding the header
    std::vector<uint8_t> bytes;       // their bytes from the sequence header on
    SequenceTraits traits;
};

// False at the end of the input with no sequence header.
bool FindFirstSequence(InputReader& reader, Lead* lead);

#endif
