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
// Puts hidden copies of a wallpaper file beside it under random names and looks after their
// lifetime. An object from make() owns its file and deletes it on destruction unless it was
// committed or kept; a move hands that duty over by emptying the source's path. commit() marks the
// shown copies as staying, then removes the other files in the folder whose names isCopyOf
// accepts. No list of copies is stored, so the names built here and the pattern there have to
// agree.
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

// The file held so far is removed first, since its path is about to be overwritten and nobody else
// would delete it. Without the self-check, assigning an object to itself would delete its own
// file.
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
        // Padded with zeros to 16 digits, as isCopyOf expects: 255 becomes 00000000000000ff.
        const QString unique
            = QStringLiteral("%1").arg(QRandomGenerator::global()->generate64(), 16, 16, QLatin1Char('0'));
        const QString copy = original.dir().filePath(copyName(original, unique));
        // QFile::copy never overwrites, so a name taken by chance is tried again.
        if (QFile::copy(original.absoluteFilePath(), copy))
            return WallpaperCopy(original.absoluteFilePath(), copy);
        // Another name helps only when the last one was taken; with the folder gone or the
        // original unreadable, every attempt would fail alike.
        if (!original.dir().exists() || !QFileInfo(original.absoluteFilePath()).isReadable())
            break;
    }
    return std::nullopt;
}

std::optional<WallpaperCopy> WallpaperCopy::make(const QString& path, const QByteArray& content)
{
    const QFileInfo original(path);
    for (int attempt = 0; attempt < 4; ++attempt) {
        const QString unique
            = QStringLiteral("%1").arg(QRandomGenerator::global()->generate64(), 16, 16, QLatin1Char('0'));
        const QString copy = original.dir().filePath(copyName(original, unique));
        QFile file(copy);
        // NewOnly: a name taken by chance is tried again, never written over.
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            if (file.exists())
                continue;
            break;
        }
        // Takes ownership before the first byte is written, so a partly written file is removed on
        // the way out. The flush is checked as well, because QFile buffers and a full disk may
        // show only then.
        WallpaperCopy made(original.absoluteFilePath(), copy);
        if (file.write(content) != content.size() || !file.flush())
            break; // the copy goes with `made`
        return made;
    }
    return std::nullopt;
}

bool WallpaperCopy::isCopyOf(const QString& fileName, const QString& original)
{
    // The name is escaped and both ends are anchored: for "a.png", ".a-0123456789abcdef.png"
    // matches, but ".a-b-0123456789abcdef.png", a copy of "a-b.png", does not.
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
    std::vector<WallpaperCopy> one;
    // Moving out leaves m_copy empty, so the assignment back deletes nothing and brings the
    // committed mark with it.
    one.push_back(std::move(*this));
    commit(one);
    *this = std::move(one.front());
}

void WallpaperCopy::commit(std::vector<WallpaperCopy>& shown)
{
    if (shown.empty())
        return;
    // All names are gathered before anything is removed, so that copies for several screens do not
    // delete one another.
    QStringList current;
    for (WallpaperCopy& copy : shown) {
        copy.m_committed = true;
        current << QFileInfo(copy.m_copy).fileName();
    }
    const QString original = shown.front().m_original;
    const QDir folder = QFileInfo(original).dir();
    // The copies' names begin with a dot, so they are listed only with QDir::Hidden.
    const QStringList entries = folder.entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& entry : entries) {
        if (!current.contains(entry) && isCopyOf(entry, original))
            QFile::remove(folder.filePath(entry));
    }
}

} // namespace platform
