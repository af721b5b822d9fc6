// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's file commands: open, paste, save as and overwrite.
#include "frmMain.h"

#include "FileUrls.h"
#include "PasteDecision.h"
#include "SurfaceView.h"
#include "picture/PictureFile.h"
#include "platform/Clipboard.h"
#include "platform/MessageBox.h"

#include <QImageReader>
#include <QLabel>
#include <QLineEdit>

namespace {

const QString kOverwriteTitle = QStringLiteral("上書き保存エラー");
const QString kFromClipboard
    = QStringLiteral("この画像はクリップボードからのものです。名前を付けて保存してください");
const QString kSourceNotBitmap
    = QStringLiteral("この画像の元画像はビットマップ形式ではありません。名前を付けて保存してください");
const QString kSaveErrorTitle = QStringLiteral("保存エラー");
const QString kUnreadableClipboard
    = QStringLiteral("クリップボード上の画像を読み込めませんでした。画像が大きすぎるか、壊れています");
const QString kOpenErrorTitle = QStringLiteral("画像読込エラー");
// What a file manager's "Copy" puts on the clipboard.
const QString kUriList = QStringLiteral("text/uri-list");
const QString kGnomeCopiedFiles = QStringLiteral("x-special/gnome-copied-files");

// Flags before the save dialog: ask before replacing a file, no read-only box.
constexpr int kSaveFlags
    = platform::CommonDialog::cdlOFNOverwritePrompt | platform::CommonDialog::cdlOFNHideReadOnly;
constexpr int kFilterPictures = 1;
constexpr int kFilterBitmap = 2;

// A BMP file by its content, whatever its name says.
bool isBmpFile(const QString& path)
{
    QImageReader reader(path);
    reader.setDecideFormatFromContent(true);
    return reader.format() == "bmp";
}

} // namespace

frmMain::DialogMemory frmMain::rememberDialog() const
{
    return { CommonDialog1.FileName, CommonDialog1.FilterIndex, CommonDialog1.Flags };
}

void frmMain::restoreDialog(const DialogMemory& memory)
{
    CommonDialog1.FileName = memory.fileName;
    CommonDialog1.FilterIndex = memory.filterIndex;
    CommonDialog1.Flags = memory.flags;
}

void frmMain::setFileNameLabel(const QString& text)
{
    LblFilename->setText(text);
    LblFilename->adjustSize();
}

platform::PictureReadOptions frmMain::readOptions() const
{
    platform::PictureReadOptions options;
    options.background = m_engine.picLoad().background();
    return options;
}

void frmMain::importIntoTile(const tile::Picture& picture)
{
    m_engine.picLoad().assignPicture(picture);
    m_engine.FitTileSource();
    const tile::TileSize size = m_engine.ImportPicture();
    refreshSurfaces();
    writeSizeFields(size);
}

void frmMain::importFile(const QString& path, int filterIndex, const tile::Picture& picture)
{
    CommonDialog1.FileName = path;
    CommonDialog1.FilterIndex = filterIndex;
    importIntoTile(picture);
    setFileNameLabel(path);
    applyColumn(CommandState::Event::OpenOrPaste);
}

void frmMain::importPasted(const tile::Picture& picture)
{
    importIntoTile(picture);
    setFileNameLabel(QString()); // the tile now has no file
    applyColumn(CommandState::Event::OpenOrPaste);
}

bool frmMain::openPictureFile(const QString& path, int filterIndex)
{
    // The tile source is at most 50 pixels a side, so a JPEG may be decoded
    // at a reduced scale (the reader's default).
    QString error;
    const std::optional<tile::Picture> picture = platform::readPictureFile(path, readOptions(), &error);
    if (!picture) {
        QString text = QStringLiteral("「%1」を画像として読み込めませんでした。").arg(path);
        if (!error.isEmpty())
            text += QLatin1Char('\n') + error;
        m_messages.show(text, kOpenErrorTitle);
        return false;
    }
    importFile(path, filterIndex, *picture);
    return true;
}

void frmMain::cmdLoad_Click()
{
    const DialogMemory before = rememberDialog();
    CommonDialog1.FilterIndex = kFilterPictures;
    const bool chosen = CommonDialog1.ShowOpen();
    const QString path = CommonDialog1.FileName;
    const int filterIndex = CommonDialog1.FilterIndex;
    // The dialog's remembered file changes only once the file is open: the
    // overwrite must never aim at a file that was not opened. A cancel ends
    // the command silently.
    restoreDialog(before);
    if (chosen)
        openPictureFile(path, filterIndex);
}

QString frmMain::copiedFile(const QStringList& formats)
{
    if (PasteDecision::FormatCode(formats) & (PasteDecision::kBitmap | PasteDecision::kDib))
        return {};
    QList<QUrl> urls;
    if (formats.contains(kUriList))
        urls = fileurls::fromUriList(m_clipboard.data(kUriList));
    else if (formats.contains(kGnomeCopiedFiles))
        urls = fileurls::fromGnomeCopiedFiles(m_clipboard.data(kGnomeCopiedFiles));
    return urls.size() == 1 ? fileurls::localFile(urls.first()) : QString();
}

void frmMain::CmdPaste_Click()
{
    // One question to the clipboard's owner for the list; every answer below
    // comes from it.
    const QStringList formats = m_clipboard.formats();
    // A picture file copied in a file manager opens as that file; anything
    // else, also a copied file that is not a picture, is a paste.
    const QString copied = copiedFile(formats);
    if (!copied.isEmpty()) {
        if (const std::optional<tile::Picture> picture = platform::readPictureFile(copied, readOptions())) {
            importFile(copied, kFilterPictures, *picture);
            return;
        }
    }
    const PasteDecision decision = PasteDecision::forCode(PasteDecision::FormatCode(formats));
    if (!decision.message.isEmpty())
        m_messages.show(decision.message, PasteDecision::kTitle);
    if (!decision.import)
        return;
    const std::optional<tile::Picture> picture = m_clipboard.picture(formats, readOptions());
    if (!picture) {
        // The bitmap could not be taken (too large, or the owner did not
        // send it): a refused paste, which changes nothing.
        m_messages.show(kUnreadableClipboard, PasteDecision::kTitle);
        return;
    }
    importPasted(*picture);
}

bool frmMain::writeTile(const QString& path)
{
    QString error;
    if (platform::writeBmpFile(m_engine.picMain().innerImage(), path, &error))
        return true;
    m_messages.show(QStringLiteral("「%1」に保存できませんでした。\n%2").arg(path, error), kSaveErrorTitle);
    return false;
}

frmMain::SaveOutcome frmMain::saveAs()
{
    const DialogMemory before = rememberDialog();
    CommonDialog1.Flags = kSaveFlags;
    CommonDialog1.FilterIndex = kFilterBitmap;
    if (!CommonDialog1.ShowSave()) {
        restoreDialog(before);
        return SaveOutcome::Cancelled;
    }
    // A failed write says so and leaves the current file as it was.
    if (!writeTile(CommonDialog1.FileName)) {
        restoreDialog(before);
        return SaveOutcome::Failed;
    }
    setFileNameLabel(CommonDialog1.FileName);
    return SaveOutcome::Saved;
}

void frmMain::cmdSave_Click()
{
    saveAs();
}

void frmMain::cmdOsave_Click()
{
    // The first case that holds decides; whatever the save-as that a refusal
    // falls back to does (saved, cancelled or failed), the command has run.
    if (LblFilename->text().isEmpty()) {
        m_messages.show(kFromClipboard, kOverwriteTitle);
        saveAs();
    } else if (CommonDialog1.FilterIndex == kFilterBitmap) {
        m_messages.show(kSourceNotBitmap, kOverwriteTitle);
        saveAs();
    } else if (!isBmpFile(CommonDialog1.FileName)) {
        // Only a BMP file is replaced by the tile's BMP; a photo keeps its bytes.
        m_messages.show(kSourceNotBitmap, kOverwriteTitle);
        saveAs();
    } else {
        // A failed write says so and leaves the command enabled, to try again.
        if (!writeTile(CommonDialog1.FileName))
            return;
        CommonDialog1.Flags = platform::CommonDialog::cdlOFNOverwritePrompt;
        CommonDialog1.FilterIndex = kFilterPictures;
    }
    applyColumn(CommandState::Event::OverwriteSave);
}
