// SPDX-License-Identifier: GPL-3.0-or-later
#include "PictureReadOptions.h"

#include <algorithm>
#include <cmath>

namespace picture {

// Scales a side as the longer one is fitted: with fitLimit 100 and oversampling 8, 3000 of 4000
// gives ceil(75) * 8 = 600.
int neededSide(int side, int longerSide, const PictureReadOptions& options)
{
    if (options.fitLimit <= 0 || longerSide <= options.fitLimit)
        return side;
    const double fitted = std::ceil(static_cast<double>(options.fitLimit) * side / longerSide);
    return static_cast<int>(std::min<double>(side, std::max(options.oversampling, 1) * fitted));
}

} // namespace picture
