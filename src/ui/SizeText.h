// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <optional>

// The check of a size field's text: the first test that holds decides.
struct SizeText {
    enum class Verdict {
        Accepted,
        Empty, // M1
        NotANumber, // M2
        TooSmall, // M1
        TooLarge, // M2
    };

    static constexpr double kMinimum = 10;
    static constexpr double kMaximum = 100;

    static const QString kTitle;
    static const QString kM1;
    static const QString kM2;

    Verdict verdict = Verdict::Empty;
    double value = 0; // the number, when the text is one

    static SizeText check(const QString& text);

    // The message for a refused text (M1 or M2); empty when accepted.
    QString message() const;

    // A decimal number with an optional sign and fraction ("50", "+50",
    // "36.5", "50.", ".5"), spaces around it allowed; the same whatever the
    // user's locale: the decimal separator is always '.'.
    static std::optional<double> parseNumber(const QString& text);
};
