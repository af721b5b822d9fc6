// SPDX-License-Identifier: GPL-3.0-or-later
#include "FakeClipboard.h"

QStringList FakeClipboard::formats()
{
    ++m_formatRequests;
    return m_formats;
}

QImage FakeClipboard::image(const QStringList& offered)
{
    ++m_imageRequests;
    m_lastOffered = offered;
    return m_image;
}

QByteArray FakeClipboard::data(const QString& format)
{
    m_dataRequests.append(format);
    return m_data.value(format);
}
