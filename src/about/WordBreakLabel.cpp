// SPDX-License-Identifier: GPL-3.0-or-later
#include "about/WordBreakLabel.h"

#include <QFontMetrics>
#include <QPainter>
#include <QTextBoundaryFinder>

namespace {

// The length of the longest start of `word`, in whole characters, that fits
// in `width`; at least one character, so every line shows something.
qsizetype fittingLength(const QString& word, const QFontMetrics& metrics, int width)
{
    // Steps by grapheme, not by QChar, so a surrogate pair or a letter with its combining mark is
    // never split.
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, word);
    // The first character is accepted unmeasured. The word must not be empty, or this is already
    // -1.
    qsizetype fits = graphemes.toNextBoundary();
    // With characters 10 pixels wide and a width of 35, the starts measure 20, 30 and then 40, so
    // the result is 3.
    for (qsizetype next = graphemes.toNextBoundary(); next != -1; next = graphemes.toNextBoundary()) {
        if (metrics.horizontalAdvance(word.left(next)) > width)
            break;
        fits = next;
    }
    return fits;
}

} // namespace

WordBreakLabel::WordBreakLabel(const QString& text, QWidget* parent)
    : QWidget(parent)
    , m_text(text)
{
}

void WordBreakLabel::setText(const QString& text)
{
    // No wrapped lines are stored; the repaint wraps the new text afresh.
    m_text = text;
    update();
}

QStringList WordBreakLabel::lines() const
{
    // paintEvent draws from this same list, though lines below the bottom edge are listed here and
    // not drawn.
    return wrap(m_text, fontMetrics(), width());
}

QStringList WordBreakLabel::wrap(const QString& text, const QFontMetrics& metrics, int width)
{
    QStringList result;
    // Empty text still gives one empty paragraph, and so one empty line.
    const QStringList paragraphs = text.split(QLatin1Char('\n'));
    for (const QString& paragraph : paragraphs) {
        QString line;
        qsizetype at = 0;
        while (at < paragraph.size()) {
            // The spaces before the next word, then the word.
            qsizetype wordStart = at;
            while (wordStart < paragraph.size() && paragraph.at(wordStart) == QLatin1Char(' '))
                ++wordStart;
            // Only spaces are left: they are dropped, and a paragraph of nothing but spaces
            // becomes an empty line.
            if (wordStart == paragraph.size())
                break;
            qsizetype wordEnd = wordStart;
            while (wordEnd < paragraph.size() && paragraph.at(wordEnd) != QLatin1Char(' '))
                ++wordEnd;
            const QString spaces = paragraph.mid(at, wordStart - at);
            QString word = paragraph.mid(wordStart, wordEnd - wordStart);
            at = wordEnd;

            // Spaces are measured together with the word after them. At 10 pixels a character and
            // a width of 100, five letters, four spaces and a two-letter word need 110, so the
            // word moves down without its spaces.
            const QString joined = line.isEmpty() ? spaces + word : line + spaces + word;
            if (metrics.horizontalAdvance(joined) <= width) {
                line = joined;
                continue;
            }
            // Spaces at the end of a line are not shown, nor carried over.
            if (!line.isEmpty())
                result.append(line);
            // Each pass removes at least one character, so this ends even at width 0. A 25-letter
            // word where 10 fit gives two full lines, and the remaining 5 letters start a line
            // that later words may join.
            while (metrics.horizontalAdvance(word) > width && word.size() > 1) {
                const qsizetype fits = fittingLength(word, metrics, width);
                // The word is a single character made of several QChars, so there is nowhere to
                // cut it.
                if (fits >= word.size())
                    break;
                result.append(word.left(fits));
                word = word.mid(fits);
            }
            line = word;
        }
        result.append(line);
    }
    return result;
}

void WordBreakLabel::paintEvent(QPaintEvent* event)
{
    Q_UNUSED(event);
    QPainter painter(this);
    painter.setPen(palette().color(foregroundRole()));
    const QFontMetrics metrics = fontMetrics();
    int y = 0;
    for (const QString& line : lines()) {
        // A line that starts inside the label is drawn even if its foot is cut off. At height 52
        // and line spacing 12, lines start at 0, 12, 24, 36 and 48, so five are drawn.
        if (y >= height())
            break;
        painter.drawText(QRect(0, y, width(), metrics.height()), Qt::AlignLeft | Qt::AlignTop, line);
        y += metrics.lineSpacing();
    }
}
