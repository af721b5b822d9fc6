// SPDX-License-Identifier: GPL-3.0-or-later
#include "JapaneseFonts.h"

#include <QStringList>

namespace platform {

namespace {

// Builds fonts as ordered family lists: each public function hands its face's own names to
// withFaces, which appends these shared substitutes, so that Qt takes the first family installed.
const QStringList& fallbackGothicFaces()
{
    static const QStringList faces { QStringLiteral("Yu Gothic"), QStringLiteral("Meiryo"),
        QStringLiteral("MS UI Gothic"), QStringLiteral("TakaoGothic"), QStringLiteral("VL Gothic"),
        QStringLiteral("Noto Sans Mono CJK JP"), QStringLiteral("Noto Sans CJK JP") };
    return faces;
}

QFont withFaces(const QStringList& faces, qreal pointSize)
{
    QFont font;
    font.setFamilies(faces + fallbackGothicFaces());
    font.setPointSizeF(pointSize);
    return font;
}

} // namespace

QFont gothicFont(qreal pointSize)
{
    // The face is listed under its Japanese and its Latin name, since a system may know it by
    // either.
    return withFaces({ QStringLiteral("ＭＳ ゴシック"), QStringLiteral("MS Gothic"),
                         QStringLiteral("IPAGothic"), QStringLiteral("IPAゴシック") },
        pointSize);
}

QFont proportionalGothicFont(qreal pointSize)
{
    // The two UI faces precede the shared list, so they win over plain Yu Gothic and Meiryo.
    return withFaces(
        { QStringLiteral("ＭＳ Ｐゴシック"), QStringLiteral("MS PGothic"), QStringLiteral("IPAPGothic"),
            QStringLiteral("IPA Pゴシック"), QStringLiteral("Yu Gothic UI"), QStringLiteral("Meiryo UI") },
        pointSize);
}

} // namespace platform
