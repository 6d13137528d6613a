// Counts for the user, in English: "1 picture", "2 pictures".
#ifndef MPEGVIDEO_HOST_COUNT_TEXT_H
#define MPEGVIDEO_HOST_COUNT_TEXT_H

#include <cstdint>
#include <string>

// The count and the noun, which takes an "s" unless the count is 1.
std::string CountText(int64_t count, const std::string& noun);

#endif
