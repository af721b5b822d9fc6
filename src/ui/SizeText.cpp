// SPDX-License-Identifier: GPL-3.0-or-later
#include "SizeText.h"

// Checks the text of a size field and picks the message for a refusal. check() tests for empty
// text, has parseNumber() read the rest and compares the number with the limits; message() then
// maps the stored verdict to one of the two texts.
const QString SizeText::kTitle = QStringLiteral("サイズ指定エラー");
const QString SizeText::kM1 = QStringLiteral("10から100までの数字を指定してください");
const QString SizeText::kM2 = QStringLiteral("指定できるのは10から100までの数字です");

std::optional<double> SizeText::parseNumber(const QString& text)
{
    const QString t = text.trimmed();
    qsizetype i = 0;
    if (i < t.size() && (t[i] == QLatin1Char('+') || t[i] == QLatin1Char('-')))
        ++i;
    int digits = 0;
    bool point = false;
    for (; i < t.size(); ++i) {
        const QChar c = t[i];
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            ++digits;
        else if (c == QLatin1Char('.') && !point)
            point = true;
        else
            return std::nullopt;
    }
    // Refuses a lone "+" or "."; "50." has two digits and passes.
    if (digits == 0)
        return std::nullopt;
    // Only ASCII digits, one point and a sign are left, which the C locale reads.
    bool ok = false;
    const double value = t.toDouble(&ok);
    if (!ok)
        return std::nullopt;
    return value;
}

SizeText SizeText::check(const QString& text)
{
    SizeText result;
    if (text.isEmpty()) {
        result.verdict = Verdict::Empty;
        return result;
    }
    // Spaces alone are not empty text: they fail in parseNumber() and end as NotANumber.
    const std::optional<double> number = parseNumber(text);
    if (!number) {
        result.verdict = Verdict::NotANumber;
        return result;
    }
    // Set for numbers out of range too, so the verdict must be checked before the value is used.
    result.value = *number;
    // Both limits are themselves accepted: 10 and 100 pass, 9.5 and -50 are TooSmall, 100.5 is
    // TooLarge.
    if (*number < kMinimum)
        result.verdict = Verdict::TooSmall;
    else if (*number > kMaximum)
        result.verdict = Verdict::TooLarge;
    else
        result.verdict = Verdict::Accepted;
    return result;
}

QString SizeText::message() const
{
    switch (verdict) {
    case Verdict::Empty:
    case Verdict::TooSmall:
        return kM1;
    case Verdict::NotANumber:
    case Verdict::TooLarge:
        return kM2;
    case Verdict::Accepted:
        break;
    }
    return {};
}
