// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/MessageBox.h"
#include "tile/Surface.h"

#include <QWidget>

class QPushButton;

// The tile preview: a fixed window whose whole inner area is covered by copies
// of the working tile, and the command that makes the tile the wallpaper.
// Closing it deletes it (Qt::WA_DeleteOnClose).
class frmWP : public QWidget {
    Q_OBJECT
public:
    // `picMain` is the main window's working tile; it must outlive this window.
    // Without a parent the window has its own task bar entry.
    frmWP(const tile::Surface& picMain, platform::MessageBox& messages, QWidget* parent = nullptr);

    QPushButton* Command1; // "閉じる", the default button
    QPushButton* Command2; // "壁紙に指定"

    // Paints picMain's image edge to edge over the inner area, from (0, 0),
    // over what was painted before. Nothing is repainted later on its own.
    void TilePicture(const tile::Surface& picMain);

    // Puts the window's left edge at mainWindow's left edge and its top edge
    // 10 twips below mainWindow's frame.
    void PlaceBelow(const QWidget& mainWindow);

    // The persistent image the window shows.
    const tile::Surface& image() const { return m_image; }

public slots:
    void Command1_Click();
    void Command2_Click();

signals:
    // Command2_Click saved the tile and the desktop took it.
    void wallpaperApplied();

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    const tile::Surface& m_picMain;
    platform::MessageBox& m_messages;
    tile::Surface m_image;
};
