#include "Views/Components/ProfileAvatarDrawing.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace quorvik {

namespace {

using HairStyle = ProfileAvatarPreset::HairStyle;

const QColor faceInk = QColor::fromRgbF(0.2f, 0.15f, 0.13f);

void clipToCircle(QPainter& painter, qreal size)
{
    QPainterPath circle;
    circle.addEllipse(QRectF(0, 0, size, size));
    painter.setClipPath(circle);
}

} // namespace

ProfileAvatarDrawing::ProfileAvatarDrawing(QQuickItem* parent)
    : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
    connect(this, &QQuickItem::widthChanged, this, [this] { update(); });
    connect(this, &QQuickItem::heightChanged, this, [this] { update(); });
}

void ProfileAvatarDrawing::setPresetID(const QString& id)
{
    if (id == m_presetID)
        return;
    m_presetID = id;
    emit drawingChanged();
    update();
}

void ProfileAvatarDrawing::setImage(const QImage& image)
{
    if (image.cacheKey() == m_image.cacheKey())
        return;
    m_image = image;
    emit drawingChanged();
    update();
}

void ProfileAvatarDrawing::paintPreset(QPainter& painter, const ProfileAvatarPreset& preset, qreal s)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    clipToCircle(painter, s);
    const auto box = [s](qreal x, qreal y, qreal w, qreal h) { return QRectF(x * s, y * s, w * s, h * s); };
    const auto at = [s](qreal x, qreal y) { return QPointF(x * s, y * s); };
    const auto fill = [&painter](const QColor& color) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
    };

    fill(preset.background);
    painter.drawEllipse(box(0, 0, 1, 1));
    fill(preset.shirt);
    painter.drawEllipse(box(0.12, 0.69, 0.76, 0.55));
    fill(preset.skin);
    painter.drawRoundedRect(box(0.42, 0.58, 0.16, 0.2), 0.05 * s, 0.05 * s);

    // Back hair: a bun above the head, then the hair behind it.
    fill(preset.hair);
    if (preset.hairStyle == HairStyle::bun)
        painter.drawEllipse(box(0.39, 0.05, 0.22, 0.22));
    const bool bob = preset.hairStyle == HairStyle::bob;
    const qreal inset = bob ? 0.21 : 0.245;
    painter.drawEllipse(box(inset, 0.12, 1 - 2 * inset, bob ? 0.61 : 0.49));

    fill(preset.skin);
    painter.drawEllipse(box(0.27, 0.2, 0.46, 0.48));

    // Front hair.
    fill(preset.hair);
    switch (preset.hairStyle) {
    case HairStyle::curls:
        for (int k = 0; k < 5; ++k)
            painter.drawEllipse(box(0.24 + 0.105 * k, k % 2 == 0 ? 0.12 : 0.10, 0.22, 0.22));
        break;
    case HairStyle::sidePart: {
        QPainterPath part(at(0.27, 0.24));
        part.cubicTo(at(0.38, 0.08), at(0.63, 0.11), at(0.69, 0.30));
        part.lineTo(at(0.70, 0.18));
        part.lineTo(at(0.28, 0.16));
        part.closeSubpath();
        painter.drawPath(part);
        break;
    }
    case HairStyle::closeCrop:
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(preset.hair, 0.07 * s));
        painter.drawEllipse(box(0.28, 0.16, 0.44, 0.25));
        break;
    case HairStyle::shortHair:
    case HairStyle::bob:
    case HairStyle::bun:
        painter.drawEllipse(box(0.25, 0.11, 0.5, 0.3));
        break;
    }

    // Face: two eyes and the mouth's curve.
    fill(faceInk);
    painter.drawEllipse(box(0.39, 0.42, 0.045, 0.045));
    painter.drawEllipse(box(0.565, 0.42, 0.045, 0.045));
    QColor mouthInk = faceInk;
    mouthInk.setAlphaF(0.75f);
    QPen mouthPen(mouthInk, ProfileAvatarPreset::mouthLineWidth(s), Qt::SolidLine, Qt::RoundCap, Qt::MiterJoin);
    mouthPen.setMiterLimit(10);
    painter.setPen(mouthPen);
    painter.setBrush(Qt::NoBrush);
    QPainterPath mouth(at(0.43, 0.55));
    mouth.quadTo(at(0.5, 0.62), at(0.57, 0.55));
    painter.drawPath(mouth);

    // The outline, inside the circle so the clip keeps all of it.
    painter.setClipping(false);
    QColor outline = Qt::white;
    outline.setAlphaF(0.55f);
    painter.setPen(QPen(outline, 1));
    painter.drawEllipse(QRectF(0.5, 0.5, s - 1, s - 1));
    painter.restore();
}

void ProfileAvatarDrawing::paintImage(QPainter& painter, const QImage& image, qreal s)
{
    if (image.isNull() || s <= 0)
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    clipToCircle(painter, s);
    // Aspect fill: the shorter side spans the circle, the longer one is cut.
    const QSizeF filled = QSizeF(image.size()).scaled(QSizeF(s, s), Qt::KeepAspectRatioByExpanding);
    const QRectF target((s - filled.width()) / 2, (s - filled.height()) / 2, filled.width(), filled.height());
    painter.drawImage(target, image);
    painter.restore();
}

void ProfileAvatarDrawing::paint(QPainter* painter)
{
    const qreal side = std::min(width(), height());
    if (side <= 0)
        return;
    if (const auto preset = ProfileAvatarPreset::matching(m_presetID))
        paintPreset(*painter, *preset, side);
    else
        paintImage(*painter, m_image, side);
}

} // namespace quorvik
