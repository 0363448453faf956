#include "Views/Screens/Home/HomeTransformPill.h"

#include "Views/Theme/AppFonts.h"

#include <QPainter>

namespace quorvik {

namespace {

// The words' outline with its baseline at y = 0. Qt's paths grow downwards like the
// screen, so the outline stands upright as made.
const QPainterPath& glyphs()
{
    static const QPainterPath outline = [] {
        QPainterPath p;
        p.addText(QPointF(0, 0), AppFonts::display(12, QFont::Medium), QString::fromLatin1(HomeTransformPill::text));
        return p;
    }();
    return outline;
}

} // namespace

HomeTransformPill::HomeTransformPill(QQuickItem* parent)
    : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
    setOpaquePainting(false);
}

QPainterPath HomeTransformPill::path(const QSizeF& size)
{
    const QRectF canvas(QPointF(0, 0), size);
    const QPainterPath& text = glyphs();
    QPainterPath pill;
    pill.addRoundedRect(canvas, cornerRadius, cornerRadius);
    pill.addPath(text.translated(canvas.center() - text.boundingRect().center()));
    pill.setFillRule(Qt::OddEvenFill);
    return pill;
}

void HomeTransformPill::paint(QPainter* painter)
{
    painter->setRenderHint(QPainter::Antialiasing);
    painter->fillPath(path(QSizeF(width(), height())), Qt::white);
}

} // namespace quorvik
