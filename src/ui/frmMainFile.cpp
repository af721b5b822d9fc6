// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's file commands: open, paste, save as and overwrite.
#include "frmMain.h"

#include "FileUrls.h"
#include "PasteDecision.h"
#include "SurfaceView.h"
#include "picture/PictureFile.h"
#include "picture/PictureReasons.h"
#include "platform/Clipboard.h"
#include "platform/MessageBox.h"

#include <QLabel>
#include <QLineEdit>

#include <new>
#include <utility>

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

namespace {

// A picture file's read: the picture, or why there is none.
struct FileRead {
    std::optional<tile::Picture> picture;
    QString error;
};

// The one local file a file manager's "Copy" left on the clipboard, when it
// holds no image.
QString copiedFile(platform::Clipboard& clipboard, const QStringList& formats)
{
    if (PasteDecision::FormatCode(formats) & (PasteDecision::kBitmap | PasteDecision::kDib))
        return {};
    QList<QUrl> urls;
    if (formats.contains(kUriList))
        urls = fileurls::fromUriList(clipboard.data(kUriList));
    else if (formats.contains(kGnomeCopiedFiles))
        urls = fileurls::fromGnomeCopiedFiles(clipboard.data(kGnomeCopiedFiles));
    return urls.size() == 1 ? fileurls::localFile(urls.first()) : QString();
}

} // namespace

// What the clipboard offers a paste: its list of formats, asked for once,
// and the picture of a copied file when it holds one.
struct frmMain::ClipboardOffer {
    QStringList formats;
    QString copied;
    std::optional<tile::Picture> picture;
};

void frmMain::openPictureFile(const QString& path, int filterIndex)
{
    // The tile source is at most 50 pixels a side, so a JPEG may be decoded
    // at a reduced scale (the reader's default).
    m_read.start<FileRead>(
        [read = m_readPictureFile, path, options = readOptions()] {
            FileRead result;
            try {
                result.picture = read(path, options, &result.error);
            } catch (const std::bad_alloc&) {
                result.error = platform::reason::outOfMemory();
            }
            return result;
        },
        [this, path, filterIndex](FileRead result) {
            if (!result.picture) {
                QString text = QStringLiteral("「%1」を画像として読み込めませんでした。").arg(path);
                if (!result.error.isEmpty())
                    text += QLatin1Char('\n') + result.error;
                m_messages.show(text, kOpenErrorTitle);
                return;
            }
            importFile(path, filterIndex, *result.picture);
        });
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

void frmMain::CmdPaste_Click()
{
    // One question to the clipboard's owner for the list; every answer below
    // comes from it. An owner may take seconds to answer, or never answer
    // (the clipboard gives up within its time): the questions go off the
    // window's thread, as a file's read does. A picture file copied in a
    // file manager opens as that file.
    m_read.start<ClipboardOffer>(
        [&clipboard = m_clipboard, read = m_readPictureFile, options = readOptions()] {
            ClipboardOffer offer;
            offer.formats = clipboard.formats();
            offer.copied = copiedFile(clipboard, offer.formats);
            if (!offer.copied.isEmpty())
                offer.picture = read(offer.copied, options, nullptr);
            return offer;
        },
        [this](ClipboardOffer offer) { pasteOffer(std::move(offer)); });
}

void frmMain::pasteOffer(ClipboardOffer offer)
{
    if (offer.picture) {
        importFile(offer.copied, kFilterPictures, *offer.picture);
        return;
    }
    // Anything else, also a copied file that is not a picture, is a paste.
    const PasteDecision decision = PasteDecision::forCode(PasteDecision::FormatCode(offer.formats));
    if (!decision.message.isEmpty())
        m_messages.show(decision.message, PasteDecision::kTitle);
    if (!decision.import)
        return;
    m_read.start<std::optional<tile::Picture>>(
        [&clipboard = m_clipboard, formats = offer.formats, options = readOptions()] {
            return clipboard.picture(formats, options);
        },
        [this](std::optional<tile::Picture> picture) {
            if (!picture) {
                // The bitmap could not be taken (too large, or the owner did
                // not send it): a refused paste, which changes nothing.
                m_messages.show(kUnreadableClipboard, PasteDecision::kTitle);
                return;
            }
            importPasted(*picture);
        });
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
    const QString current = CommonDialog1.FileName;
    CommonDialog1.Flags = kSaveFlags;
    CommonDialog1.FilterIndex = kFilterBitmap;
    // Cancelled or failed, the save-as leaves the flags and the "bitmap"
    // entry it set: the overwrite then asks for a name instead of writing
    // at once, as after any save-as. A failed write says so, and the current
    // file stays the one the label shows.
    if (!CommonDialog1.ShowSave())
        return SaveOutcome::Cancelled;
    if (!writeTile(CommonDialog1.FileName)) {
        CommonDialog1.FileName = current;
        CommonDialog1.FilterIndex = kFilterBitmap;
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
    } else if (!platform::isBmpFile(CommonDialog1.FileName)) {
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
