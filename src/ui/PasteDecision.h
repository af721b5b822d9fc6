// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>

// What the paste command does with the clipboard's contents.
//
// The clipboard's formats are classified as the four the command asks for,
// each adding its bit to FormatCode: text (1), a bitmap (2), a
// device-independent bitmap (4) and rich text (8).
struct PasteDecision {
    static constexpr int kText = 1;
    static constexpr int kBitmap = 2;
    static constexpr int kDib = 4;
    static constexpr int kRichText = 8;

    QString message; // shown first when not empty, with kTitle
    bool import = false; // then take the bitmap

    static const QString kTitle;

    // The decision for a FormatCode from 0 to 15.
    static PasteDecision forCode(int formatCode);

    // FormatCode for a list of MIME types. Text is text/plain with any charset;
    // a bitmap is any image Qt decodes; a device-independent bitmap is a BMP
    // type; rich text is RTF. X11's pseudo-targets and everything else count
    // for nothing.
    static int FormatCode(const QStringList& mimeTypes);
};
