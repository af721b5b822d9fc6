// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QIcon>

// The program's icon, a small kaleidoscope tile, at 16 x 16 and 32 x 32.
QIcon programIcon();
