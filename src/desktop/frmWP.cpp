// SPDX-License-Identifier: GPL-3.0-or-later
#include "frmWP.h"

#include "Module1.h"
#include "picture/PictureFile.h"
#include "platform/RegistryFailure.h"
#include "platform/WindowsApi.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QKeyEvent>
#include <QPainter>
#include <QPushButton>

#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace {

constexpr int kTwipsPerPixel = 15;

int pixels(int twips)
{
    return (twips + kTwipsPerPixel / 2) / kTwipsPerPixel;
}

// Rounds to the nearest whole number, halves to the even one.
double roundHalfEven(double value)
{
    const double down = std::floor(value);
    const double fraction = value - down;
    if (fraction > 0.5)
        return down + 1;
    if (fraction < 0.5)
        return down;
    return std::fmod(down, 2.0) == 0 ? down : down + 1;
}

// The next tiling position after `position`, as a 16-bit whole number, or
// nothing when the step makes no progress (below one pixel, not a number) or
// would leave the 16-bit range: the loop then ends instead of running forever.
std::optional<std::int16_t> nextPosition(std::int16_t position, double step)
{
    const double next = roundHalfEven(position + step);
    if (!(next > position) || next > INT16_MAX)
        return std::nullopt;
    return static_cast<std::int16_t>(next);
}

tile::Pixel toPixel(const QColor& colour)
{
    return tile::rgb(colour.red(), colour.green(), colour.blue());
}

// The Windows directory, whole whatever its length (its text is UTF-8);
// empty when there is none.
QString windowsDirectory()
{
    // 50 characters first. A longer folder would leave the buffer empty and
    // put the file somewhere else, so the buffer grows to the size asked for.
    std::vector<char> buffer(50, '\0');
    platform::UINT length
        = platform::GetWindowsDirectoryA(buffer.data(), static_cast<platform::UINT>(buffer.size()));
    if (length >= buffer.size()) {
        buffer.assign(length + 1, '\0');
        length = platform::GetWindowsDirectoryA(buffer.data(), static_cast<platform::UINT>(buffer.size()));
        if (length >= buffer.size())
            return {};
    }
    return QString::fromUtf8(buffer.data(), static_cast<qsizetype>(length));
}

} // namespace

frmWP::frmWP(const tile::Surface& picMain, platform::MessageBox& messages, QWidget* parent)
    : QWidget(parent,
        Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
            | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint)
    , Command1(new QPushButton(QStringLiteral("閉じる"), this))
    , Command2(new QPushButton(QStringLiteral("壁紙に指定"), this))
    , m_picMain(picMain)
    , m_messages(messages)
    , m_image(static_cast<float>(pixels(5595)), static_cast<float>(pixels(2625)), 0,
          toPixel(palette().color(QPalette::Window)))
{
    setObjectName(QStringLiteral("frmWP"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("タイル表示プレビュー"));
    setFixedSize(pixels(5595), pixels(2625));
    // Everything on screen comes from the persistent image.
    setAttribute(Qt::WA_OpaquePaintEvent);

    Command1->setObjectName(QStringLiteral("Command1"));
    Command1->setGeometry(pixels(120), pixels(120), pixels(855), pixels(375));
    Command1->setDefault(true);
    Command2->setObjectName(QStringLiteral("Command2"));
    Command2->setGeometry(pixels(4320), pixels(2100), pixels(1095), pixels(375));
    // Enter on a focused button presses that button; elsewhere it presses Command1.
    Command2->setAutoDefault(true);
    setTabOrder(Command1, Command2);

    connect(Command1, &QPushButton::clicked, this, &frmWP::Command1_Click);
    connect(Command2, &QPushButton::clicked, this, &frmWP::Command2_Click);
}

void frmWP::TilePicture(const tile::Surface& picMain)
{
    const double stepX = picMain.ScaleWidth();
    const double stepY = picMain.ScaleHeight();
    std::int16_t y = 0;
    while (m_image.ScaleHeight() > static_cast<float>(y)) {
        std::int16_t x = 0;
        while (m_image.ScaleWidth() > static_cast<float>(x)) {
            m_image.PaintPicture(picMain, x, y);
            const auto nextX = nextPosition(x, stepX);
            if (!nextX)
                break;
            x = *nextX;
        }
        const auto nextY = nextPosition(y, stepY);
        if (!nextY)
            break;
        y = *nextY;
    }
    update();
}

void frmWP::PlaceBelow(const QWidget& mainWindow)
{
    // The main window's outer size as the platform reports it. (Qt on
    // Windows leaves Windows 10's invisible resize border out of the frame;
    // wine draws no such border, so there the preview's own undrawn frame
    // starts 3 pixels inside the main window's.)
    const QRect frame = mainWindow.frameGeometry();
    // 10 twips, in whole pixels.
    move(frame.left(), frame.top() + frame.height() + pixels(10));
}

void frmWP::Command1_Click()
{
    close();
}

void frmWP::Command2_Click()
{
    const QString WindowsDirectory = windowsDirectory();
    const QString fileName = QStringLiteral("万華鏡.bmp");
    if (WindowsDirectory.isEmpty()) {
        m_messages.show(QStringLiteral("壁紙を保存するフォルダーを用意できませんでした。"), QString());
        return;
    }
    const QString Folder = WindowsDirectory + QDir::separator();
    const QString path = Folder + fileName;
    auto fileNotWritten = [&](const QString& reason) {
        m_messages.show(
            QStringLiteral("壁紙のファイル「%1」を書き込めませんでした。壁紙は変更されていません。\n%2")
                .arg(QDir::toNativeSeparators(path), reason),
            QString());
    };
    // The new file is written beside the old one and takes its place only
    // once the tiling is stored: a refusal leaves the old file byte for byte.
    QString error;
    const std::unique_ptr<platform::ReplacingFile> file
        = platform::prepareBmpFile(m_picMain.innerImage(), path, &error);
    if (!file) {
        fileNotWritten(error);
        return;
    }
    const Module1::WallpaperResult result = Module1::SetWallpaper(path, QStringLiteral("1"), [&] {
        if (file->commit())
            return true;
        error = platform::fileFailureReason(file->failure());
        return false;
    });
    // A settings file that could not be read was set aside on the way.
    const QString notice = platform::takeSettingsFileNotice();
    if (!notice.isEmpty())
        m_messages.show(notice, QString());
    if (result.keyResult != platform::ERROR_SUCCESS) {
        // Without the tiling value the desktop would centre the tile, which
        // is not what was asked: the wallpaper was left alone.
        const platform::RegistryFailure why = platform::describeRegistryFailure(result.keyResult);
        m_messages.show(
            QStringLiteral(
                "壁紙をタイル表示にする設定を「%1」に保存できませんでした。壁紙は変更されていません。\n%2")
                .arg(why.place, why.reason),
            QString());
        return;
    }
    if (!result.filePlaced) {
        fileNotWritten(error);
        return;
    }
    if (!result.applied) {
        m_messages.show(
            QStringLiteral("デスクトップの壁紙を設定できませんでした。壁紙は変更されていません。\n"
                           "保存したファイル「%1」は手動で壁紙に指定できます。")
                .arg(QDir::toNativeSeparators(path)),
            QString());
        return;
    }
    emit wallpaperApplied();
}

void frmWP::paintEvent(QPaintEvent*)
{
    const tile::Raster raster = m_image.innerImage();
    const QImage picture(reinterpret_cast<const uchar*>(raster.row(0)), raster.width(), raster.height(),
        static_cast<qsizetype>(raster.stride() * sizeof(tile::Pixel)), QImage::Format_RGB32);
    QPainter painter(this);
    painter.drawImage(0, 0, picture);
}

void frmWP::keyPressEvent(QKeyEvent* event)
{
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        Command1->click();
        return;
    }
    QWidget::keyPressEvent(event);
}
