// SPDX-License-Identifier: GPL-3.0-or-later
#include "SurfaceView.h"

#include "tile/Surface.h"

#include <QImage>
#include <QPainter>
#include <qdrawutil.h>

// Shows a surface owned elsewhere: the widget keeps a reference, so the surface must outlive it.
// Nothing here watches for changes, so refresh() has to be called once the surface's size or
// pixels have changed.
SurfaceView::SurfaceView(const tile::Surface& surface, QWidget* parent)
    : QWidget(parent)
    , m_surface(surface)
{
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
    refresh();
}

QSize SurfaceView::sizeHint() const
{
    return { static_cast<int>(m_surface.width()), static_cast<int>(m_surface.height()) };
}

void SurfaceView::refresh()
{
    resize(sizeHint());
    // A resize to the same size causes no repaint, though the pixels may differ.
    update();
}

void SurfaceView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const int border = m_surface.border();
    // A reference to the surface's pixels, alive until the painting is done.
    const tile::Raster inner = m_surface.innerImage();
    if (!inner.isEmpty()) {
        // QImage wraps the pixels without copying them; the stride counts 4-byte pixels, so 100
        // becomes 400 bytes.
        const QImage image(reinterpret_cast<const uchar*>(inner.row(0)), inner.width(), inner.height(),
            static_cast<qsizetype>(inner.stride() * 4), QImage::Format_RGB32);
        painter.drawImage(border, border, image);
    }
    if (border >= 2)
        qDrawWinPanel(&painter, rect(), palette(), true);
    else if (border == 1)
        qDrawPlainRect(&painter, rect(), palette().color(QPalette::WindowText));
}
