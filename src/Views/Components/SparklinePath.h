#pragma once

#include <QList>
#include <QObject>
#include <QPointF>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace quorvik {

// SparklineGeometry for Sparkline.qml: the points of the line, of the area beneath it
// and the newest one, for the series and the size the view was given.
class SparklinePath : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QList<qreal> values READ values WRITE setValues NOTIFY changed)
    Q_PROPERTY(qreal width READ width WRITE setWidth NOTIFY changed)
    Q_PROPERTY(qreal height READ height WRITE setHeight NOTIFY changed)
    Q_PROPERTY(QVariantList line READ line NOTIFY changed)
    Q_PROPERTY(QVariantList area READ area NOTIFY changed)
    Q_PROPERTY(bool hasNewest READ hasNewest NOTIFY changed)
    Q_PROPERTY(QPointF newest READ newest NOTIFY changed)
    Q_PROPERTY(QList<qreal> guides READ guides NOTIFY changed)
public:
    explicit SparklinePath(QObject* parent = nullptr);

    QList<qreal> values() const { return m_values; }
    void setValues(const QList<qreal>& values);
    qreal width() const { return m_width; }
    void setWidth(qreal width);
    qreal height() const { return m_height; }
    void setHeight(qreal height);

    QVariantList line() const;
    QVariantList area() const;
    bool hasNewest() const;
    QPointF newest() const;
    QList<qreal> guides() const;

signals:
    void changed();

private:
    void recompute();

    QList<qreal> m_values;
    qreal m_width = 0;
    qreal m_height = 0;
    QList<QPointF> m_line;
    QList<QPointF> m_area;
};

} // namespace quorvik
