// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "Clipboard.h"
#include "ClipboardReader.h"

#include <memory>

namespace platform {

// The system clipboard: through the system's own reader where the platform
// has one (QClipboard cannot be held to a time or a size there), otherwise
// through QClipboard. A picture is decoded within the same pixel limit as a
// picture file.
class QtClipboard : public Clipboard {
public:
    // How long one paste may wait for the clipboard's owner, the list of
    // formats and the picture together (time the user spends on a message
    // box between the two does not count).
    static constexpr int kOwnerTimeMs = 3500;

    explicit QtClipboard(
        std::unique_ptr<ClipboardReader> reader = systemClipboardReader(), int ownerTimeMs = kOwnerTimeMs);
    ~QtClipboard() override;

    // The most bytes data() takes: a file manager's list of a few copied
    // files. An owner that sends more is left as soon as it passes it.
    static constexpr qint64 kMaxDataBytes = 64 * 1024;

    // Starts a paste: what is left of the owner's time afterwards is for
    // data() and image(), which share it.
    QStringList formats() override;
    QImage image(const QStringList& offered) override;
    QByteArray data(const QString& format) override;
    bool ownerDidNotAnswer() const override { return m_ownerDidNotAnswer; }

    // The image formats of `offered` that Qt decodes, in the order image()
    // tries them: lossless ones first.
    static QStringList readableImageFormats(const QStringList& offered);

    // The most bytes an encoded picture may come in: what the pixel limit
    // allows an opaque picture, stored uncompressed at 24 bits. Reading from
    // an owner that sends more stops there, which keeps the program under
    // 300 MiB whatever the owner sends.
    static qint64 maxEncodedBytes();

    // `bytes` decoded as `format` (or as their content says), as a picture
    // file is: null when the size they declare passes the pixel limit,
    // before anything is decoded.
    static QImage decode(const QByteArray& bytes, const QByteArray& format);

    // Whether a decoder recognises `bytes` by their content and the size
    // they declare (when they declare one) is within the pixel limit: what
    // decode() can be expected to read. Nothing is decoded.
    static bool recognised(const QByteArray& bytes);

private:
    bool readsDirectly() const;
    QImage imageFromReader(const QStringList& offered);
    QImage imageFromQt(const QStringList& offered);

    std::unique_ptr<ClipboardReader> m_reader;
    int m_ownerTimeMs;
    qint64 m_ownerTimeLeftMs;
    bool m_ownerDidNotAnswer = false;
};

} // namespace platform
