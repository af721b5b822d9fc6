// SPDX-License-Identifier: GPL-3.0-or-later
#include "QtClipboard.h"

#include "picture/PictureFile.h"
#include "picture/PictureReadOptions.h"
#include "picture/PictureReasons.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QImageReader>
#include <QMetaObject>
#include <QMimeData>
#include <QScopeGuard>
#include <QThread>

#include <algorithm>
#include <cstdint>

namespace platform {

namespace {

// Qt's own in-process image type: present when a Qt program put a QImage
// on the clipboard, and on Windows for a device-independent bitmap.
const QString kQtImage = QStringLiteral("application/x-qt-image");

// Preferred first: lossless, then the bitmap family, then the rest.
int preference(const QString& lowerType)
{
    static const QStringList order { QStringLiteral("image/png"), QStringLiteral("image/bmp"),
        QStringLiteral("image/x-bmp"), QStringLiteral("image/x-ms-bmp"), QStringLiteral("image/x-win-bitmap"),
        QStringLiteral("image/x-portable-pixmap"), QStringLiteral("image/ppm"), QStringLiteral("image/gif"),
        QStringLiteral("image/jpeg") };
    const qsizetype i = order.indexOf(lowerType);
    return i < 0 ? static_cast<int>(order.size()) : static_cast<int>(i);
}

// The decoder's name for an image MIME type.
QByteArray decoderFormat(const QString& lowerType)
{
    if (lowerType.contains(QLatin1String("bmp")) || lowerType == QLatin1String("image/x-win-bitmap"))
        return "bmp";
    if (lowerType == QLatin1String("image/x-portable-pixmap"))
        return "ppm";
    QByteArray sub = lowerType.mid(6).toLatin1(); // after "image/"
    if (sub.startsWith("x-"))
        sub = sub.mid(2);
    return sub;
}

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

bool decodable(const QString& lowerType)
{
    if (!lowerType.startsWith(QLatin1String("image/")))
        return false;
    // The formats the program's own readers read, whatever plug-ins Qt has.
    static const QList<QByteArray> own { "png", "jpeg", "jpg", "webp", "tiff", "tif" };
    if (own.contains(decoderFormat(lowerType)))
        return true;
    static const QList<QByteArray> mimeTypes = QImageReader::supportedMimeTypes();
    static const QList<QByteArray> formats = QImageReader::supportedImageFormats();
    return mimeTypes.contains(lowerType.toLatin1()) || formats.contains(decoderFormat(lowerType));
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

QStringList QtClipboard::readableImageFormats(const QStringList& offered)
{
    QStringList readable;
    for (const QString& type : offered) {
        const QString lower = type.toLower();
        if (decodable(lower) && !readable.contains(type))
            readable.append(type);
    }
    std::stable_sort(readable.begin(), readable.end(),
        [](const QString& a, const QString& b) { return preference(a.toLower()) < preference(b.toLower()); });
    return readable;
}

qint64 QtClipboard::maxEncodedBytes()
{
    // Three quarters of the pixel limit: every pixel the limit allows at 24
    // bits, as an uncompressed picture holds it (compressed ones need less),
    // and 1 MiB for headers and a colour profile.
    return PictureReadOptions {}.maxPictureBytes / 4 * 3 + (std::int64_t { 1 } << 20);
}

std::optional<tile::Picture> QtClipboard::decode(
    const QByteArray& bytes, const QString& type, const PictureReadOptions& options)
{
    // A Qt program's own image type comes encoded as PNG.
    const QString lower = type.toLower();
    return readPictureData(bytes, lower == kQtImage ? QByteArray("png") : decoderFormat(lower), options);
}

bool QtClipboard::recognised(const QByteArray& bytes, const QString& type)
{
    const QString lower = type.toLower();
    return isPictureData(bytes, lower == kQtImage ? QByteArray("png") : decoderFormat(lower));
}

std::optional<tile::Picture> QtClipboard::picture(
    const QStringList& offered, const PictureReadOptions& options)
{
    m_ownerDidNotAnswer = false;
    return readsDirectly() ? pictureFromReader(offered, options) : pictureFromQt(offered, options);
}

std::optional<tile::Picture> QtClipboard::pictureFromReader(
    const QStringList& offered, const PictureReadOptions& options)
{
    const QDeadlineTimer deadline(std::max<qint64>(m_ownerTimeLeftMs, 0));
    const auto spent = qScopeGuard([&] { m_ownerTimeLeftMs = deadline.remainingTime(); });
    QStringList types = readableImageFormats(offered);
    // A Qt program's own image type comes encoded (Qt sends a PNG).
    if (offered.contains(kQtImage))
        types.append(kQtImage);
    for (const QString& type : types) {
        // An owner that does not send the first format in time (or sends too
        // much) gets no second question.
        const std::optional<QByteArray> bytes = m_reader->data(type, maxEncodedBytes(), deadline);
        if (!bytes || bytes->isEmpty()) {
            m_ownerDidNotAnswer = !bytes && !m_reader->ownerAnswered();
            return std::nullopt;
        }
        // The system's own form of a type (the Windows DIB) is read as such.
        const QByteArray systemFormat = m_reader->decoderFormat(type);
        auto picture = systemFormat.isEmpty() ? decode(*bytes, type, options)
                                              : readPictureData(*bytes, systemFormat, options);
        if (picture)
            return picture;
    }
    return std::nullopt;
}

std::optional<tile::Picture> QtClipboard::pictureFromQt(
    const QStringList& offered, const PictureReadOptions& options)
{
    for (const QString& type : readableImageFormats(offered)) {
        // One request per format; an owner that sends nothing for the first
        // one will not answer the others either.
        const QByteArray bytes = onApplicationThread([&type] {
            const QMimeData* data = QGuiApplication::clipboard()->mimeData();
            return data ? data->data(type) : QByteArray();
        });
        if (bytes.isEmpty())
            return std::nullopt;
        if (auto picture = decode(bytes, type, options))
            return picture;
    }
    // Only Qt's in-process image: the clipboard converts it itself.
    if (!offered.contains(kQtImage))
        return std::nullopt;
    return pictureFromImage(onApplicationThread([] {
        const QMimeData* data = QGuiApplication::clipboard()->mimeData();
        return data ? qvariant_cast<QImage>(data->imageData()) : QImage();
    }),
        options);
}

} // namespace platform
