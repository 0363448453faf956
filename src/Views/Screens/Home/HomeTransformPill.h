#pragma once

#include <QPainterPath>
#include <QQuickPaintedItem>
#include <QSizeF>
#include <QtQml/qqmlregistration.h>

namespace quorvik {

// The banner's "Try it out" button face: a white pill with the words cut out of it,
// so whatever lies behind shows through the letters. The words' outline is made once
// per process; each paint only moves it to the centre and fills.
class HomeTransformPill : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
public:
    static constexpr qreal cornerRadius = 6;
    static constexpr const char* text = "Try it out";

    explicit HomeTransformPill(QQuickItem* parent = nullptr);

    // The pill of `size` with the words as holes, to be filled with the odd-even rule.
    static QPainterPath path(const QSizeF& size);
    void paint(QPainter* painter) override;
};

} // namespace quorvik
