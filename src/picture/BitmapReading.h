// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QtGlobal>

class QImage;
class QImageReader;

namespace platform {

// Decodes what `reader` is set up to read and, when that is a bitmap (a BMP
// file, or a device-independent bitmap without its file header as the
// clipboard holds it: format "dib"), makes sure that every pixel comes from
// the bitmap's data. Qt's reader stops at the end of the data and reports
// success, leaving the rest of the picture as whatever the memory held.
//
// An uncompressed bitmap whose pixel data is shorter than its header says
// is refused (a null image), judged from the headers before anything is
// decoded; so is a run-length encoded one whose codes end before its last
// row or its end-of-bitmap code. The pixels that a complete run-length
// encoding leaves out (a jump, a line or the picture ended early) are
// transparent, as browsers show them. Anything else is read as `reader`
// reads it. `start` is where the picture begins on the reader's device (the
// reader may have read its header already, to tell its size).
QImage readBitmap(QImageReader& reader, qint64 start);

} // namespace platform
