// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>

namespace tile {
class Surface;
}

// A picture surface of the tile engine on screen: the widget takes the
// surface's outer size and paints its inner area inside the surface's border
// (a sunken 3-D frame, as a picture box draws a border of two pixels).
class SurfaceView : public QWidget {
    Q_OBJECT
public:
    explicit SurfaceView(const tile::Surface& surface, QWidget* parent = nullptr);

    // Takes the surface's current size and repaints it.
    void refresh();

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const tile::Surface& m_surface;
};
