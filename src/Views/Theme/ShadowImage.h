#pragma once

#include <QColor>
#include <QImage>
#include <QList>
#include <QMargins>
#include <QRect>
#include <QRectF>
#include <QSizeF>

namespace quorvik {

// A drop shadow drawn once into an image and blurred there: Qt 6.4 has no effect that
// blurs on the software renderer, so every shadow of the program is such an image laid
// under its shape.
namespace ShadowImage {

// Transparent room kept on every side of the shape so the blur can fade out.
int margin(qreal blurRadius);

// A rounded rectangle of `shape` with `cornerRadius`, filled with `color` and blurred by
// `blurRadius` (about two standard deviations), inside `margin(blurRadius)` on every
// side. An empty shape gives a null image.
QImage rounded(QSizeF shape, qreal cornerRadius, qreal blurRadius, const QColor& color);

// The same shadow as a nine-patch, so that a longer or shorter shape needs no new blur.
// Along a side long enough to hold a straight stretch beyond both corners' reach, the
// image is the shadow of a shorter shape: its two ends keep their size (`fixed`) and
// the one pixel between them, the same all along a straight edge, stretches. Along a
// shorter side the image is the shape's own, drawn at its size (`fixed` covers it all
// at the start and nothing at the end). An empty shape gives a null image. The images
// are kept (the few dozen last asked for, from any thread): the same corner, blur,
// colour and drawn shape are blurred once.
struct Patch {
    QImage image;
    QMargins fixed;
};
Patch roundedPatch(QSizeF shape, qreal cornerRadius, qreal blurRadius, const QColor& color);

// Where each part of `patch`'s image goes to cover a shadow of `size` (the shape and its
// margin on every side): the corners at their size, the edges stretched along, the
// middle both ways; parts with nothing to cover are left out.
struct Piece {
    QRectF target;
    QRect source;
};
QList<Piece> layout(const Patch& patch, QSizeF size);

} // namespace ShadowImage

} // namespace quorvik
