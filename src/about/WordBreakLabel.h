// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>

class QFontMetrics;
class QPaintEvent;

// A label that wraps its text the way the classic Windows label does: lines
// break at spaces, a word that does not fit moves whole to the next line, and
// only a word wider than the whole label is cut, at the last character that
// fits. A long run of spaces therefore pushes the word after it onto a line
// of its own, which a label that may break between any two Japanese
// characters would not do.
class WordBreakLabel : public QWidget {
    Q_OBJECT
public:
    explicit WordBreakLabel(const QString& text, QWidget* parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString& text);

    // The lines as they are shown at the label's current width and font.
    QStringList lines() const;

    // The lines of `text` in `width` pixels measured with `metrics`.
    static QStringList wrap(const QString& text, const QFontMetrics& metrics, int width);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
};
