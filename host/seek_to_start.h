// --start: the input is entered as a player enters it on a seek.
#ifndef MPEGVIDEO_HOST_SEEK_TO_START_H
#define MPEGVIDEO_HOST_SEEK_TO_START_H

#include <cstdint>
#include <string>

#include <mpegvideo/decoder_info.h>

#include "host/input/input_reader.h"
#include "host/input/sequence_search.h"

// Seeks the input to the key frame at or before time (100 ns units, on the
// input's own clock), gives the decoder the headers in force there (the
// reader's, else the stream's first sequence header: the seek may land on a
// GOP, or in a sequence whose only header is the file's first), resets the
// decoder and drops the lead's packets. False, with the reason in *error,
// when the input cannot seek.
bool SeekToStart(const DecoderInfo& decoder, DecoderHandle handle, InputReader& reader, Lead& lead,
                 int64_t time, std::string* error);

#endif
