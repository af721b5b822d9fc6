// SPDX-License-Identifier: GPL-3.0-or-later
#include "NumberText.h"

#include <charconv>
#include <cmath>

namespace tile {

// Writes a float in fixed notation, without an exponent: 1e10f gives "10000000000". Negative zero
// gives "0", infinities and NaN an empty text.
std::string formatNumber(float value)
{
    if (value == 0.0f || !std::isfinite(value))
        return value == 0.0f ? "0" : std::string();
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    return std::string(buffer, result.ptr);
}

} // namespace tile
