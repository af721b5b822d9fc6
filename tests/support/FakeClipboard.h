// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/Clipboard.h"

#include <QHash>
#include <QImage>

class ReadGate;

// A clipboard for tests with chosen formats and a chosen picture. It counts
// the questions asked, so a test can check that the list is asked for once.
//
//   FakeClipboard clipboard;
//   clipboard.setFormats({ "image/png", "TARGETS" });
//   clipboard.setImage(QImage(...));      // what picture() answers
//   clipboard.setData("text/uri-list", "file:///pictures/a.bmp\r\n");
class FakeClipboard : public platform::Clipboard {
public:
    // picture() passes `gate` (when given) before it answers.
    explicit FakeClipboard(ReadGate* gate = nullptr)
        : m_gate(gate)
    {
    }

    void setFormats(const QStringList& formats) { m_formats = formats; }
    // What data(format) answers; formats without bytes answer nothing.
    void setData(const QString& format, const QByteArray& bytes) { m_data.insert(format, bytes); }
    void clearData() { m_data.clear(); }
    // A null image (the default) makes picture() fail, as an unreadable or
    // oversized picture does.
    void setImage(const QImage& image) { m_image = image; }
    // Whether an empty list or no picture() is for an owner that never
    // answered.
    void setOwnerDidNotAnswer(bool silent) { m_ownerDidNotAnswer = silent; }

    QStringList formats() override;
    std::optional<tile::Picture> picture(
        const QStringList& offered, const platform::PictureReadOptions& options) override;
    QByteArray data(const QString& format) override;
    bool ownerDidNotAnswer() const override { return m_ownerDidNotAnswer; }

    int formatRequests() const { return m_formatRequests; }
    int imageRequests() const { return m_imageRequests; }
    // The formats data() was asked for, oldest first.
    const QStringList& dataRequests() const { return m_dataRequests; }
    // What the last picture() call was given.
    const QStringList& lastOffered() const { return m_lastOffered; }

private:
    ReadGate* m_gate;
    QStringList m_formats;
    QImage m_image;
    QHash<QString, QByteArray> m_data;
    QStringList m_dataRequests;
    QStringList m_lastOffered;
    int m_formatRequests = 0;
    int m_imageRequests = 0;
    bool m_ownerDidNotAnswer = false;
};
