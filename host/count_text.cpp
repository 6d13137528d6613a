/*
 * Joins a count and a regular noun, so 0 gives "0 pictures".
 */
#include "host/count_text.h"

std::string CountText(int64_t count, const std::string& noun) {
    return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}
