/*
 * Parses a time by splitting off the fraction at the first point, then folding up to three
 * colon-separated fields into seconds. The result is written only on success.
 */
#include "host/time_text.h"

namespace {

constexpr int64_t kUnitsPerSecond = 10000000;
constexpr size_t kUnitDigits = 7;
// Enough for any file's length, and far from overflowing.
constexpr size_t kMostDigits = 9;

bool AllDigits(const std::string& text) {
    if (text.empty()) return false;
    for (const char c : text) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

}  // namespace

bool ParseTime(const std::string& text, int64_t* units) {
    const size_t point = text.find('.');
    const std::string whole = text.substr(0, point);
    // A missing fraction reads as 0, but a trailing point, as in "75.", leaves it empty and fails.
    const std::string fraction = point == std::string::npos ? "0" : text.substr(point + 1);
    if (!AllDigits(fraction)) return false;
    int64_t seconds = 0;
    size_t from = 0;
    for (int field = 0; field < 3; ++field) {
        const size_t colon = whole.find(':', from);
        const size_t length = colon == std::string::npos ? colon : colon - from;
        const std::string digits = whole.substr(from, length);
        // Checked before stoll, which would throw on empty or oversized digits.
        if (digits.size() > kMostDigits || !AllDigits(digits)) return false;
        const int64_t value = std::stoll(digits);
        // Minutes and seconds after a larger unit stay below 60.
        if (field > 0 && value >= 60) return false;
        // "1:15.5" gives 1, then 1 * 60 + 15 = 75 seconds; the fraction adds 5000000 for 755000000
        // units.
        seconds = seconds * 60 + value;
        if (colon == std::string::npos) {
            int64_t fractionUnits = 0;
            for (size_t i = 0; i < kUnitDigits; ++i) {
                fractionUnits = fractionUnits * 10 + (i < fraction.size() ? fraction[i] - '0' : 0);
            }
            *units = seconds * kUnitsPerSecond + fractionUnits;
            return true;
        }
        from = colon + 1;
    }
    // Reached when a colon follows the third field.
    return false;
}
