// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

namespace tile {

// A single-precision number written out as a person reads it: no decimals for
// whole numbers ("100"), otherwise the shortest text that reads back as the
// same value ("36.5").
std::string formatNumber(float value);

} // namespace tile
