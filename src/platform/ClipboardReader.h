// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QDeadlineTimer>
#include <QStringList>

#include <memory>
#include <optional>

namespace platform {

// Reads the system clipboard directly, where Qt's own reader cannot be held
// to a time or a size (an owner may stream without end, or never answer).
// Each system has its own (linux/, windows/); QtClipboard decodes what it
// reads and shares one paste's time between the questions.
class ClipboardReader {
public:
    virtual ~ClipboardReader() = default;

    // The formats on offer, named as the system names them. Empty when the
    // clipboard is empty or its owner has not answered by `deadline`.
    virtual QStringList formats(QDeadlineTimer deadline) = 0;

    // The bytes of one format that formats() listed. Nothing when the owner
    // refuses, has not sent all of it by `deadline`, or sends more than
    // `maxBytes`: reading stops as soon as either is passed.
    virtual std::optional<QByteArray> data(const QString& format, qint64 maxBytes, QDeadlineTimer deadline)
        = 0;

    // After formats() or data() gave nothing: whether the owner answered
    // the question at all (it refused, or sent too much or too slowly)
    // rather than giving no sign before the deadline, as a program that
    // hangs does.
    virtual bool ownerAnswered() const { return true; }

    // The decoder for the bytes of `format` where they are not what the
    // format's name says (the Windows DIB has no file header); empty for
    // the usual decoder.
    virtual QByteArray decoderFormat(const QString& format) const
    {
        (void)format;
        return {};
    }
};

// The reader for the platform the program runs on, or none where QClipboard
// itself is to be used.
std::unique_ptr<ClipboardReader> systemClipboardReader();

} // namespace platform
