#pragma once

#include <QColor>
#include <QImage>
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

} // namespace ShadowImage

} // namespace quorvik
