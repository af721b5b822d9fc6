// SPDX-License-Identifier: GPL-3.0-or-later
#include "WallpaperCopy.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <utility>

namespace platform {

namespace {
QString copyName(const QFileInfo& original, const QString& unique)
{
    QString name = QLatin1Char('.') + original.completeBaseName() + QLatin1Char('-') + unique;
    if (!original.suffix().isEmpty())
        name += QLatin1Char('.') + original.suffix();
    return name;
}
} // namespace

WallpaperCopy::WallpaperCopy(QString original, QString copy)
    : m_original(std::move(original))
    , m_copy(std::move(copy))
{
}

WallpaperCopy::WallpaperCopy(WallpaperCopy&& other) noexcept
    : m_original(std::move(other.m_original))
    , m_copy(std::exchange(other.m_copy, QString()))
    , m_committed(other.m_committed)
{
}

WallpaperCopy& WallpaperCopy::operator=(WallpaperCopy&& other) noexcept
{
    if (this != &other) {
        if (!m_committed && !m_copy.isEmpty())
            QFile::remove(m_copy);
        m_original = std::move(other.m_original);
        m_copy = std::exchange(other.m_copy, QString());
        m_committed = other.m_committed;
    }
    return *this;
}

WallpaperCopy::~WallpaperCopy()
{
    if (!m_committed && !m_copy.isEmpty())
        QFile::remove(m_copy);
}

std::optional<WallpaperCopy> WallpaperCopy::make(const QString& path)
{
    const QFileInfo original(path);
    for (int attempt = 0; attempt < 4; ++attempt) {
        const QString unique
            = QStringLiteral("%1").arg(QRandomGenerator::global()->generate64(), 16, 16, QLatin1Char('0'));
        const QString copy = original.dir().filePath(copyName(original, unique));
        // QFile::copy never overwrites, so a name taken by chance is tried again.
        if (QFile::copy(original.absoluteFilePath(), copy))
            return WallpaperCopy(original.absoluteFilePath(), copy);
        if (!original.dir().exists() || !QFileInfo(original.absoluteFilePath()).isReadable())
            break;
    }
    return std::nullopt;
}

bool WallpaperCopy::isCopyOf(const QString& fileName, const QString& original)
{
    const QFileInfo info(original);
    QString pattern = QStringLiteral("\\A\\.") + QRegularExpression::escape(info.completeBaseName())
        + QStringLiteral("-[0-9a-f]{16}");
    if (!info.suffix().isEmpty())
        pattern += QStringLiteral("\\.") + QRegularExpression::escape(info.suffix());
    pattern += QStringLiteral("\\z");
    return QRegularExpression(pattern).match(fileName).hasMatch();
}

void WallpaperCopy::commit()
{
    if (m_copy.isEmpty())
        return;
    m_committed = true;
    const QFileInfo original(m_original);
    const QString current = QFileInfo(m_copy).fileName();
    const QDir folder = original.dir();
    const QStringList entries = folder.entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& entry : entries) {
        if (entry != current && isCopyOf(entry, m_original))
            QFile::remove(folder.filePath(entry));
    }
}

} // namespace platform
