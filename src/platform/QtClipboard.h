// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "Clipboard.h"
#include "ClipboardReader.h"

#include <memory>

namespace platform {

// The system clipboard: through the system's own reader where the platform
// has one (QClipboard cannot be held to a time or a size there), otherwise
// through QClipboard. A picture is read by the same readers, within the same
// limits, as a picture file.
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
    // data() and picture(), which share it.
    QStringList formats() override;
    std::optional<tile::Picture> picture(
        const QStringList& offered, const PictureReadOptions& options) override;
    QByteArray data(const QString& format) override;
    bool ownerDidNotAnswer() const override { return m_ownerDidNotAnswer; }

    // The image formats of `offered` that Qt decodes, in the order picture()
    // tries them: lossless ones first.
    static QStringList readableImageFormats(const QStringList& offered);

    // The most bytes an encoded picture may come in: what the pixel limit
    // allows an opaque picture, stored uncompressed at 24 bits. Reading from
    // an owner that sends more stops there, which keeps the program under
    // 300 MiB whatever the owner sends.
    static qint64 maxEncodedBytes();

    // `bytes` read as the picture `type` (a MIME type) says they are, as a
    // picture file is read: nothing when they are in another format, cannot
    // be decoded, or would pass the limits of `options`.
    static std::optional<tile::Picture> decode(
        const QByteArray& bytes, const QString& type, const PictureReadOptions& options);

    // Whether `bytes` begin as the picture `type` says they are: what
    // decode() can be expected to read. Nothing is decoded.
    static bool recognised(const QByteArray& bytes, const QString& type);

private:
    bool readsDirectly() const;
    std::optional<tile::Picture> pictureFromReader(
        const QStringList& offered, const PictureReadOptions& options);
    std::optional<tile::Picture> pictureFromQt(const QStringList& offered, const PictureReadOptions& options);

    std::unique_ptr<ClipboardReader> m_reader;
    int m_ownerTimeMs;
    qint64 m_ownerTimeLeftMs;
    bool m_ownerDidNotAnswer = false;
};

} // namespace platform
