// SPDX-License-Identifier: GPL-3.0-or-later
#include "FakeClipboard.h"

#include "ReadGate.h"
#include "picture/PictureFile.h"

// Answers with what the test has set, noting each request first; picture() puts the image through
// the program's own conversion with the caller's options.
QStringList FakeClipboard::formats()
{
    ++m_formatRequests;
    return m_formats;
}

std::optional<tile::Picture> FakeClipboard::picture(
    const QStringList& offered, const picture::PictureReadOptions& options)
{
    ++m_imageRequests;
    m_lastOffered = offered;
    // The request is already counted here.
    if (m_gate)
        m_gate->pass();
    return picture::pictureFromImage(m_image, options);
}

QByteArray FakeClipboard::data(const QString& format)
{
    m_dataRequests.append(format);
    return m_data.value(format);
}
