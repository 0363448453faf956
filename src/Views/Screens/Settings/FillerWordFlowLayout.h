#pragma once

#include <QList>
#include <QObject>
#include <QPointF>
#include <QSizeF>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <limits>

namespace quorvik {

// Left-aligned lines of chips at their natural sizes: a chip that is not the first of
// its line starts the next one when it would end, `spacing` after its neighbour,
// beyond the width (ending exactly at the edge stays); lines are `lineSpacing` apart.
// Measuring and placing share that one rule, so the measured height is the placed
// one. The chip Repeater binds its chips' positions to `positions`.
class FillerWordFlowLayout : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariantList sizes READ sizes WRITE setSizes NOTIFY changed)
    Q_PROPERTY(qreal availableWidth READ availableWidth WRITE setAvailableWidth NOTIFY changed)
    Q_PROPERTY(qreal spacing MEMBER m_spacing NOTIFY changed)
    Q_PROPERTY(qreal lineSpacing MEMBER m_lineSpacing NOTIFY changed)
    Q_PROPERTY(QVariantList positions READ positions NOTIFY changed)
    Q_PROPERTY(qreal contentHeight READ contentHeight NOTIFY changed)
public:
    static constexpr qreal unlimited = std::numeric_limits<qreal>::infinity();

    using QObject::QObject;

    // The height of the lines within `width` (unlimited: one line).
    static qreal measure(const QList<QSizeF>& sizes, qreal width, qreal spacing, qreal lineSpacing);
    // Each chip's top-left corner within a box of that width, from (0, 0).
    static QList<QPointF> place(const QList<QSizeF>& sizes, qreal width, qreal spacing, qreal lineSpacing);

    QVariantList sizes() const;
    void setSizes(const QVariantList& sizes);
    qreal availableWidth() const { return m_width; }
    void setAvailableWidth(qreal width);
    QVariantList positions() const;
    qreal contentHeight() const;

signals:
    void changed();

private:
    QList<QSizeF> m_sizes;
    qreal m_width = 0;
    qreal m_spacing = 6;
    qreal m_lineSpacing = 6;
};

} // namespace quorvik
