// SPDX-License-Identifier: GPL-3.0-or-later
#include "QtClipboard.h"

#include "picture/PictureFile.h"
#include "picture/PictureReadOptions.h"
#include "picture/PictureReasons.h"
#include "picture/PictureTypes.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMetaObject>
#include <QMimeData>
#include <QScopeGuard>
#include <QThread>

#include <algorithm>
#include <cstdint>

namespace platform {

namespace {

// Runs `f` on the application's thread, where QClipboard lives, and returns
// what it returns: at once when called there, else by waiting for that
// thread's event loop to run it (the paste asks from a thread of its own
// while the window's loop runs on).
template <class F> auto onApplicationThread(F f) -> decltype(f())
{
    QCoreApplication* application = QCoreApplication::instance();
    if (!application || QThread::currentThread() == application->thread())
        return f();
    decltype(f()) result {};
    QMetaObject::invokeMethod(
        application, [&] { result = f(); }, Qt::BlockingQueuedConnection);
    return result;
}

} // namespace

QtClipboard::QtClipboard(std::unique_ptr<ClipboardReader> reader, int ownerTimeMs)
    : m_reader(std::move(reader))
    , m_ownerTimeMs(ownerTimeMs)
    , m_ownerTimeLeftMs(ownerTimeMs)
{
}

QtClipboard::~QtClipboard() = default;

bool QtClipboard::readsDirectly() const
{
    // What this program put on the clipboard itself only Qt can give: the
    // system would ask this very thread for it.
    return m_reader && !onApplicationThread([] { return QGuiApplication::clipboard()->ownsClipboard(); });
}

QStringList QtClipboard::formats()
{
    m_ownerDidNotAnswer = false;
    if (readsDirectly()) {
        const QDeadlineTimer deadline(m_ownerTimeMs);
        const QStringList offered = m_reader->formats(deadline);
        m_ownerTimeLeftMs = deadline.remainingTime();
        m_ownerDidNotAnswer = offered.isEmpty() && !m_reader->ownerAnswered();
        return offered;
    }
    return onApplicationThread([] {
        const QMimeData* data = QGuiApplication::clipboard()->mimeData();
        return data ? data->formats() : QStringList();
    });
}

QByteArray QtClipboard::data(const QString& format)
{
    if (readsDirectly()) {
        // Within what is left of the paste's time, as image() is.
        const QDeadlineTimer deadline(std::max<qint64>(m_ownerTimeLeftMs, 0));
        const std::optional<QByteArray> bytes = m_reader->data(format, kMaxDataBytes, deadline);
        m_ownerTimeLeftMs = deadline.remainingTime();
        return bytes.value_or(QByteArray());
    }
    const QByteArray bytes = onApplicationThread([&format] {
        const QMimeData* data = QGuiApplication::clipboard()->mimeData();
        return data ? data->data(format) : QByteArray();
    });
    return bytes.size() > kMaxDataBytes ? QByteArray() : bytes;
}

std::optional<tile::Picture> QtClipboard::picture(
    const QStringList& offered, const picture::PictureReadOptions& options)
{
    m_ownerDidNotAnswer = false;
    return readsDirectly() ? pictureFromReader(offered, options) : pictureFromQt(offered, options);
}

std::optional<tile::Picture> QtClipboard::pictureFromReader(
    const QStringList& offered, const picture::PictureReadOptions& options)
{
    const QDeadlineTimer deadline(std::max<qint64>(m_ownerTimeLeftMs, 0));
    const auto spent = qScopeGuard([&] { m_ownerTimeLeftMs = deadline.remainingTime(); });
    QStringList types = picture::readableImageTypes(offered);
    // A Qt program's own image type comes encoded (Qt sends a PNG).
    if (offered.contains(picture::kQtImageType))
        types.append(picture::kQtImageType);
    for (const QString& type : types) {
        // An owner that does not send the first format in time (or sends too
        // much) gets no second question.
        const std::optional<QByteArray> bytes
            = m_reader->data(type, picture::maxEncodedPictureBytes(), deadline);
        if (!bytes || bytes->isEmpty()) {
            m_ownerDidNotAnswer = !bytes && !m_reader->ownerAnswered();
            return std::nullopt;
        }
        // The system's own form of a type (the Windows DIB) is read as such.
        const QByteArray systemFormat = m_reader->decoderFormat(type);
        auto picture = systemFormat.isEmpty() ? picture::readPictureOfType(*bytes, type, options)
                                              : picture::readPictureData(*bytes, systemFormat, options);
        if (picture)
            return picture;
    }
    return std::nullopt;
}

std::optional<tile::Picture> QtClipboard::pictureFromQt(
    const QStringList& offered, const picture::PictureReadOptions& options)
{
    for (const QString& type : picture::readableImageTypes(offered)) {
        // One request per format; an owner that sends nothing for the first
        // one will not answer the others either.
        const QByteArray bytes = onApplicationThread([&type] {
            const QMimeData* data = QGuiApplication::clipboard()->mimeData();
            return data ? data->data(type) : QByteArray();
        });
        if (bytes.isEmpty())
            return std::nullopt;
        if (auto picture = picture::readPictureOfType(bytes, type, options))
            return picture;
    }
    // Only Qt's in-process image: the clipboard converts it itself.
    if (!offered.contains(picture::kQtImageType))
        return std::nullopt;
    return picture::pictureFromImage(onApplicationThread([] {
        const QMimeData* data = QGuiApplication::clipboard()->mimeData();
        return data ? qvariant_cast<QImage>(data->imageData()) : QImage();
    }),
        options);
}

} // namespace platform
