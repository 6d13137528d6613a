// Where the tests find their streams.
#ifndef MPEGVIDEO_TESTS_SUPPORT_STREAM_FILES_H
#define MPEGVIDEO_TESTS_SUPPORT_STREAM_FILES_H

#include <cstdint>
#include <string>
#include <vector>

std::vector<uint8_t> ReadFile(const std::string& path);

// A stream made by scripts/make-fixtures.
std::vector<uint8_t> Fixture(const std::string& name);

// The shared stream collection beside the project, or "" when it is absent
// (it is not part of a clone).
std::string SharedStreamsDir();

// Every elementary stream (.m1v, .m2v) of the fixtures, then of the shared
// collection when it is there (conformance/*/stream, generated/, real/),
// as paths, in a fixed order.
std::vector<std::string> ElementaryStreams();

// A test name for the stream at path: its path within the shared
// collection, or its file name, with every other character than a letter
// or digit made '_'.
std::string StreamTestName(const std::string& path);

// 00 00 01 B7: libmpeg2 releases the last reference picture only on it.
std::vector<uint8_t> WithSequenceEnd(std::vector<uint8_t> bytes);

// Every sequence header of the stream, and its extension, says width x height.
std::vector<uint8_t> WithSequenceSize(std::vector<uint8_t> bytes, int width, int height);

#endif
