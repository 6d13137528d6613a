// What a buffer's sequence header says about the stream, without a decoder.
#ifndef MPEGVIDEO_PROBE_SEQUENCE_HEADER_PROBE_H
#define MPEGVIDEO_PROBE_SEQUENCE_HEADER_PROBE_H

#include <cstdint>

#include <mpegvideo/records.h>

// Reads every sequence header and MPEG-2 sequence extension in the count
// bytes from data before the first slice. Writes size, frame rate and aspect
// ratio to info and the bit rate (bits per second, at most 2^31 - 1) to
// *bitRate when bitRate is not null; fields no header reaches stay as they
// were. Prints one line per header read on standard output:
//   "SEQ_START_CODE 720x576, 25.00, 8000 kbps\r\n"
//   "EXT_START_CODE 720x576, 25.00, 8000 kbps\r\n"
void ProbeSequenceHeader(const uint8_t* data, int32_t count, StreamInfo* info, int32_t* bitRate);

#endif
