// SPDX-License-Identifier: GPL-3.0-or-later
#include "FakeClipboard.h"

#include "ReadGate.h"

QStringList FakeClipboard::formats()
{
    ++m_formatRequests;
    return m_formats;
}

QImage FakeClipboard::image(const QStringList& offered)
{
    ++m_imageRequests;
    m_lastOffered = offered;
    if (m_gate)
        m_gate->pass();
    return m_image;
}

QByteArray FakeClipboard::data(const QString& format)
{
    m_dataRequests.append(format);
    return m_data.value(format);
}
