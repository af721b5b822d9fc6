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
const QString kClipboardOwnerSilent = QStringLiteral(
    "クリップボード上の画像を読み込めませんでした。画像を持っているプログラムが応答しません");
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

// What the clipboard offers a paste: its list of formats, asked for once
// (none when the owner gave no answer at all), and the picture of a copied
// file when it holds one, or why it cannot be read.
struct frmMain::ClipboardOffer {
    QStringList formats;
    bool ownerSilent = false;
    QString copied;
    std::optional<tile::Picture> picture;
    QString copiedError;
};

namespace {

// The clipboard's picture, or whether its owner gave no answer at all.
struct ClipboardPicture {
    std::optional<tile::Picture> picture;
    bool ownerSilent = false;
};

} // namespace

void frmMain::showOpenError(const QString& path, const QString& reason)
{
    QString text = QStringLiteral("「%1」を画像として読み込めませんでした。").arg(path);
    if (!reason.isEmpty())
        text += QLatin1Char('\n') + reason;
    m_messages.show(text, kOpenErrorTitle);
}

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
                showOpenError(path, result.error);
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
            offer.ownerSilent = offer.formats.isEmpty() && clipboard.ownerDidNotAnswer();
            offer.copied = copiedFile(clipboard, offer.formats);
            if (!offer.copied.isEmpty())
                offer.picture = read(offer.copied, options, &offer.copiedError);
            return offer;
        },
        [this](ClipboardOffer offer) { pasteOffer(std::move(offer)); });
}

void frmMain::pasteOffer(ClipboardOffer offer)
{
    // A program that hangs holding the clipboard gave no list: it is said so,
    // rather than that the clipboard is empty.
    if (offer.ownerSilent) {
        m_messages.show(kClipboardOwnerSilent, PasteDecision::kTitle);
        return;
    }
    if (offer.picture) {
        importFile(offer.copied, kFilterPictures, *offer.picture);
        return;
    }
    // A copied picture file that cannot be read says why, as the open
    // command does.
    if (!offer.copied.isEmpty() && offer.copiedError != platform::reason::notAPicture()) {
        showOpenError(offer.copied, offer.copiedError);
        return;
    }
    // Anything else, also a copied file that is not a picture, is a paste.
    const PasteDecision decision = PasteDecision::forCode(PasteDecision::FormatCode(offer.formats));
    if (!decision.message.isEmpty())
        m_messages.show(decision.message, PasteDecision::kTitle);
    if (!decision.import)
        return;
    m_read.start<ClipboardPicture>(
        [&clipboard = m_clipboard, formats = offer.formats, options = readOptions()] {
            ClipboardPicture pasted;
            pasted.picture = clipboard.picture(formats, options);
            pasted.ownerSilent = !pasted.picture && clipboard.ownerDidNotAnswer();
            return pasted;
        },
        [this](ClipboardPicture pasted) {
            if (!pasted.picture) {
                // The bitmap could not be taken (too large, broken, or the
                // owner did not send it): a refused paste, which changes nothing.
                m_messages.show(
                    pasted.ownerSilent ? kClipboardOwnerSilent : kUnreadableClipboard, PasteDecision::kTitle);
                return;
            }
            importPasted(*pasted.picture);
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
    } else if (!overwriteSaveInPlace()) {
        return;
    }
    applyColumn(CommandState::Event::OverwriteSave);
}

bool frmMain::overwriteSaveInPlace()
{
    QString error;
    const std::optional<bool> bmp = platform::isBmpFile(CommonDialog1.FileName, &error);
    if (!bmp) {
        // The file cannot be looked at (another program holds it, no right
        // to read it): it is not replaced, and the command stays, to try again.
        m_messages.show(
            QStringLiteral("「%1」に保存できませんでした。\n%2").arg(CommonDialog1.FileName, error),
            kSaveErrorTitle);
        return false;
    }
    if (!*bmp) {
        // Only a BMP file is replaced by the tile's BMP; a photo keeps its bytes.
        m_messages.show(kSourceNotBitmap, kOverwriteTitle);
        saveAs();
        return true;
    }
    // A failed write says so and leaves the command enabled, to try again.
    if (!writeTile(CommonDialog1.FileName))
        return false;
    CommonDialog1.Flags = platform::CommonDialog::cdlOFNOverwritePrompt;
    CommonDialog1.FilterIndex = kFilterPictures;
    return true;
}
