// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "Clipboard.h"

namespace platform {

// The system clipboard through QClipboard.
class QtClipboard : public Clipboard {
public:
    QtClipboard() = default;

    QStringList formats() override;
    QImage image(const QStringList& offered) override;
    QByteArray data(const QString& format) override;

    // The image formats of `offered` that Qt decodes, in the order image()
    // tries them: lossless ones first.
    static QStringList readableImageFormats(const QStringList& offered);
};

} // namespace platform
