#include "Views/Components/MenuBarIcon.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace quorvik::MenuBarIcon {

namespace {
QPixmap draw(int scale)
{
    const int side = size * scale;
    QPixmap pixmap(side, side);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(scale, scale);

    // One colour that reads on both light and dark panels.
    const QColor ink(0x8B, 0x73, 0xFF);
    const QColor accent(0x7C, 0x5C, 0xFF);

    // Capsule of the microphone.
    p.setPen(Qt::NoPen);
    p.setBrush(accent);
    p.drawRoundedRect(QRectF(6.0, 1.5, 6.0, 9.5), 3.0, 3.0);

    // Cradle and stand.
    QPen pen(ink, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    QPainterPath cradle;
    cradle.moveTo(3.75, 8.0);
    cradle.cubicTo(3.75, 14.0, 14.25, 14.0, 14.25, 8.0);
    p.drawPath(cradle);
    p.drawLine(QPointF(9.0, 13.2), QPointF(9.0, 16.0));
    p.drawLine(QPointF(6.5, 16.25), QPointF(11.5, 16.25));
    return pixmap;
}
} // namespace

QIcon icon()
{
    QIcon result;
    result.addPixmap(draw(1));
    result.addPixmap(draw(2));
    return result;
}

} // namespace quorvik::MenuBarIcon
