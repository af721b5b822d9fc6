// SPDX-License-Identifier: GPL-3.0-or-later
#include "PasteDecision.h"

#include "picture/PictureTypes.h"

// Turns the clipboard's MIME types into a bit code, and that code into what the paste does.
// FormatCode normalises each type, runs it through the four classifiers and merges their bits;
// forCode maps the result to a message, which may be empty, and to whether the bitmap is imported.
// Neither reads the clipboard or shows the message itself.
const QString PasteDecision::kTitle = QStringLiteral("クリップボードから貼り付けエラー");

namespace {

bool isText(const QString& type)
{
    // text/plain;charset=utf-8 is text too, although QMimeData::hasText() says no.
    if (type == QLatin1String("text/plain") || type.startsWith(QLatin1String("text/plain;")))
        return true;
    // X11 text targets, should a list carry their raw names.
    return type == QLatin1String("utf8_string") || type == QLatin1String("string")
        || type == QLatin1String("text") || type == QLatin1String("compound_text");
}

bool isDib(const QString& type)
{
    return type == QLatin1String("image/bmp") || type == QLatin1String("image/x-bmp")
        || type == QLatin1String("image/x-ms-bmp") || type == QLatin1String("image/x-win-bitmap");
}

bool isBitmap(const QString& type)
{
    // A BMP type counts as a bitmap too, so image/bmp alone gives 2 + 4 = 6.
    if (type == picture::kQtImageType || isDib(type))
        return true;
    return !picture::readableImageTypes({ type }).isEmpty();
}

bool isRichText(const QString& type)
{
    return type == QLatin1String("text/rtf") || type == QLatin1String("text/richtext")
        || type == QLatin1String("application/rtf") || type == QLatin1String("application/x-rtf");
}

} // namespace

int PasteDecision::FormatCode(const QStringList& mimeTypes)
{
    int code = 0;
    for (const QString& raw : mimeTypes) {
        // The classifiers compare with lower-case literals, so case and outer spaces must go
        // first.
        const QString type = raw.trimmed().toLower();
        if (isText(type))
            code |= kText;
        if (isBitmap(type))
            code |= kBitmap;
        if (isDib(type))
            code |= kDib;
        if (isRichText(type))
            code |= kRichText;
    }
    return code;
}

PasteDecision PasteDecision::forCode(int formatCode)
{
    switch (formatCode) {
    case 1:
        return { QStringLiteral("クリップボード上にあるのはテキストだけです"), false };
    case 2:
    case 4:
    case 6:
        return { QString(), true };
    // Text beside a bitmap still imports, after the message: text/plain with image/bmp gives 1 + 6
    // = 7.
    case 3:
    case 5:
    case 7:
        return { QStringLiteral("クリップボード上にあるデータはビットマップではありません"), true };
    case 8:
    case 9:
        return { QStringLiteral("クリップボード上にあるのはリッチ テキストだけです"), false };
    // Takes in 0, the code of an empty list or of one with no known type.
    default:
        return { QStringLiteral("クリップボード上には何もありません"), false };
    }
}
