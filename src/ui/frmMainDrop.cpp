// SPDX-License-Identifier: GPL-3.0-or-later
// Pictures dragged onto the main window: a file opens as the open command
// opens it, image data without a file is imported as a paste.
#include "frmMain.h"

#include "PictureDrop.h"
#include "picture/PictureFile.h"
#include "platform/MessageBox.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QTimer>

#include <utility>

namespace {

const QString kOpenErrorTitle = QStringLiteral("画像読込エラー");
const QString kUnreadableDrop
    = QStringLiteral("ドロップされた画像を読み込めませんでした。画像が大きすぎるか、壊れています");

} // namespace

bool frmMain::takeAsCopy(QDropEvent* event)
{
    // Taken as a copy (or a link), never as a move: a file manager deletes
    // the file it moved.
    for (const Qt::DropAction action : { Qt::CopyAction, Qt::LinkAction }) {
        if (event->possibleActions() & action) {
            event->setDropAction(action);
            event->accept();
            return true;
        }
    }
    event->ignore();
    return false;
}

void frmMain::dragEnterEvent(QDragEnterEvent* event)
{
    // Judged once per drag: every look at the data asks the source again.
    m_dragTaken = PictureDrop::of(event->mimeData()).kind != PictureDrop::Kind::None;
    if (m_dragTaken)
        takeAsCopy(event);
    else
        event->ignore(); // the cursor says that the window does not take it
}

void frmMain::dragMoveEvent(QDragMoveEvent* event)
{
    if (m_dragTaken)
        takeAsCopy(event);
    else
        event->ignore();
}

void frmMain::dropEvent(QDropEvent* event)
{
    const PictureDrop drop = PictureDrop::of(event->mimeData());
    if (drop.kind == PictureDrop::Kind::None || !takeAsCopy(event)) {
        event->ignore();
        return;
    }
    // The data is there only while the drop is handled: a file's name or an
    // image's bytes are taken now, the read and the import (or a message)
    // come once the drag is over, so the source is not held.
    if (drop.kind == PictureDrop::Kind::File) {
        QTimer::singleShot(0, this, [this, path = drop.path] { openPictureFile(path); });
        return;
    }
    QTimer::singleShot(0, this, [this, data = PictureDrop::imageData(event->mimeData())] {
        if (data.isEmpty()) {
            importDropped(std::nullopt);
            return;
        }
        m_read.start<std::optional<tile::Picture>>(
            [data, options = readOptions()] { return data.decode(options); },
            [this](std::optional<tile::Picture> picture) { importDropped(std::move(picture)); });
    });
}

void frmMain::importDropped(std::optional<tile::Picture> picture)
{
    if (picture)
        importPasted(*picture);
    else
        m_messages.show(kUnreadableDrop, kOpenErrorTitle);
}
