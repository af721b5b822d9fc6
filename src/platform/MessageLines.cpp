// SPDX-License-Identifier: GPL-3.0-or-later
#include "MessageLines.h"

#include <QTextBoundaryFinder>

namespace platform {

namespace {

// Characters that never start a line: closing marks, small kana, the
// prolonged sound mark, sentence marks; in full and half width.
const QString kNoStart = QStringLiteral("、。，．・：；？！ー」』）］｝〉》】〕〙〗’”ゝゞヽヾ々"
                                        "ぁぃぅぇぉっゃゅょゎゕゖァィゥェォッャュョヮヵヶ"
                                        "｡｣､･ｧｨｩｪｫｬｭｮｯｰﾞﾟ"
                                        ",.:;!?)]}%' ");
// Characters that never end a line: opening brackets.
const QString kNoEnd = QStringLiteral("「『（［｛〈《【〔〘〖‘“｢([{");

// Particles: a phrase ends after one that is not followed by more kana
// ("パイプや|装置", "ファイルは|通常", "「…」を|書き込めません").
const QString kParticles = QStringLiteral("はがをにでとものへや");

bool isLatin(QChar c)
{
    return c.unicode() < 0x80 && !c.isSpace();
}

bool isHiragana(QChar c)
{
    return c.unicode() >= 0x3041 && c.unicode() <= 0x309F;
}

// Whether a line may end between text[at - 1] and text[at].
bool mayBreak(const QString& text, qsizetype at)
{
    const QChar before = text.at(at - 1);
    const QChar after = text.at(at);
    if (kNoStart.contains(after) || kNoEnd.contains(before))
        return false;
    // A word, number or path stays whole, but may end after a folder.
    if (isLatin(before) && isLatin(after))
        return before == QLatin1Char('/') || before == QLatin1Char('\\');
    return true;
}

// Whether a phrase ends between text[at - 1] and text[at]: before an opening
// bracket, after a particle, or after a folder of a path. A line ended there
// keeps every word whole.
bool endsPhrase(const QString& text, qsizetype at)
{
    const QChar before = text.at(at - 1);
    const QChar after = text.at(at);
    return kNoEnd.contains(after) || (kParticles.contains(before) && !isHiragana(after))
        || before == QLatin1Char('/') || before == QLatin1Char('\\');
}

// Whether text[at - 1] is `mark`.
bool after(const QString& text, qsizetype at, QChar mark)
{
    return text.at(at - 1) == mark;
}

QStringList breakParagraph(
    const QString& paragraph, int width, const std::function<int(const QString&)>& advance)
{
    // Character boundaries (a character may be more than one code unit).
    QList<qsizetype> bounds;
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, paragraph);
    for (qsizetype at = 0; at != -1; at = graphemes.toNextBoundary())
        bounds.append(at);
    if (bounds.last() != paragraph.size())
        bounds.append(paragraph.size());

    QStringList lines;
    qsizetype first = 0; // index into bounds of the line's start
    const qsizetype last = bounds.size() - 1;
    while (first < last) {
        const qsizetype start = bounds.at(first);
        const auto piece = [&](qsizetype end) { return paragraph.mid(start, bounds.at(end) - start); };
        if (advance(piece(last)) <= width) {
            lines.append(piece(last));
            break;
        }
        // The furthest end that fits; at least one character.
        qsizetype fits = first + 1;
        while (fits + 1 <= last && advance(piece(fits + 1)) <= width)
            ++fits;
        // The last line keeps at least two characters.
        const auto leavesTwo = [&](qsizetype end) { return last - end >= 2; };

        qsizetype end = -1;
        // After the end of a sentence, then after a comma, on a line at least half full.
        for (const QChar mark : { QChar(0x3002), QChar(0x3001) }) // 。 、
            for (qsizetype b = fits; b > first && end < 0; --b)
                if (after(paragraph, bounds.at(b), mark) && mayBreak(paragraph, bounds.at(b)) && leavesTwo(b)
                    && 2 * advance(piece(b)) >= width)
                    end = b;
        // Then where a phrase ends, on the same terms: never inside a word
        // when the line can end between two.
        for (qsizetype b = fits; b > first && end < 0; --b)
            if (endsPhrase(paragraph, bounds.at(b)) && mayBreak(paragraph, bounds.at(b)) && leavesTwo(b)
                && 2 * advance(piece(b)) >= width)
                end = b;
        for (qsizetype b = fits; b > first && end < 0; --b)
            if (mayBreak(paragraph, bounds.at(b)) && leavesTwo(b))
                end = b;
        // No such place: cut where it must be.
        for (qsizetype b = fits; b > first && end < 0; --b)
            if (leavesTwo(b))
                end = b;
        if (end < 0)
            end = fits;
        lines.append(piece(end));
        first = end;
    }
    if (lines.isEmpty())
        lines.append(QString());
    return lines;
}

} // namespace

QStringList breakMessageLines(
    const QString& text, int width, const std::function<int(const QString&)>& advance)
{
    QStringList lines;
    for (const QString& paragraph : text.split(QLatin1Char('\n')))
        lines += breakParagraph(paragraph, width, advance);
    return lines;
}

} // namespace platform
