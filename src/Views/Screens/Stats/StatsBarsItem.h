#pragma once

#include "Views/Screens/Stats/StatsBarList.h"
#include "Views/Theme/AppGradient.h"

#include <QColor>
#include <QList>
#include <QQuickPaintedItem>
#include <QRectF>
#include <QSizeF>
#include <QtQml/qqmlregistration.h>

class QPainter;

namespace quorvik {

// Every bar of a Stats bar chart in one item: side by side across its width, `spacing`
// apart, each standing at the bottom and rounded at its two top corners only; the
// accent gradient when highlighted, else `color` at the bar's opacity. A bar of height
// 0 keeps its slot and draws nothing. One painted item in place of an item per bar:
// a year of days is drawn, not built, so a change of period creates and destroys no
// items. (A plain geometry node would draw nothing on the software renderer.)
class StatsBarsItem : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(quorvik::StatsBarList bars READ barList WRITE setBarList NOTIFY barsChanged)
    Q_PROPERTY(qreal spacing READ spacing WRITE setSpacing NOTIFY drawingChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY drawingChanged)
    Q_PROPERTY(qreal radius READ radius WRITE setRadius NOTIFY drawingChanged)
    Q_PROPERTY(quorvik::AppGradient highlight READ highlight WRITE setHighlight NOTIFY drawingChanged)
public:
    // How the bars are drawn, apart from the bars themselves.
    struct Style {
        qreal spacing = 0;
        QColor color = Qt::black;
        qreal radius = 0;
        AppGradient highlight;
    };

    explicit StatsBarsItem(QQuickItem* parent = nullptr);

    StatsBarList barList() const { return m_bars; }
    void setBarList(const StatsBarList& bars);
    const QList<StatsBar>& bars() const { return m_bars.bars; }
    qreal spacing() const { return m_style.spacing; }
    void setSpacing(qreal spacing);
    QColor color() const { return m_style.color; }
    void setColor(const QColor& color);
    qreal radius() const { return m_style.radius; }
    void setRadius(qreal radius);
    AppGradient highlight() const { return m_style.highlight; }
    void setHighlight(const AppGradient& highlight);

    // Each bar's rectangle in a box of `size`, in order: equal widths filling the box
    // with `spacing` between them, each as tall as its height from the bottom.
    static QList<QRectF> barRects(const QList<StatsBar>& bars, const QSizeF& size, qreal spacing);
    // The bar's rectangle in this item (its index in `bars`).
    QRectF barRect(qsizetype index) const;
    // The bars of a box of `size`, drawn with `style`.
    static void paintBars(QPainter& painter, const QList<StatsBar>& bars, const QSizeF& size, const Style& style);
    void paint(QPainter* painter) override;

signals:
    void barsChanged();
    void drawingChanged();

private:
    // Sets one of the style's fields and redraws, when the value is new.
    template <typename Value> void restyle(Value& field, const Value& value);

    StatsBarList m_bars;
    Style m_style;
};

} // namespace quorvik
