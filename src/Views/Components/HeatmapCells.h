#pragma once

#include "Views/Components/HeatmapGrid.h"

#include <QColor>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace quorvik {

// HeatmapGrid for Heatmap.qml: each cell's colour and the row letters.
class HeatmapCells : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QList<int> levels READ levels WRITE setLevels NOTIFY changed)
    Q_PROPERTY(int rows READ rows WRITE setRows NOTIFY changed)
    Q_PROPERTY(int cols READ cols WRITE setCols NOTIFY changed)
    Q_PROPERTY(bool dark READ dark WRITE setDark NOTIFY changed)
    Q_PROPERTY(QVariantList colors READ colors NOTIFY changed)
public:
    explicit HeatmapCells(QObject* parent = nullptr);

    QList<int> levels() const { return m_grid.levels; }
    void setLevels(const QList<int>& levels);
    int rows() const { return m_grid.rows; }
    void setRows(int rows);
    int cols() const { return m_grid.cols; }
    void setCols(int cols);

    // The theme the colours are for (QML binds Tokens.dark).
    bool dark() const { return m_dark; }
    void setDark(bool dark);
    // Every cell's colour, column after column like the levels: rows × cols of them.
    QVariantList colors() const;
    Q_INVOKABLE QString rowLabel(int row) const { return HeatmapGrid::rowLabel(row); }

signals:
    void changed();

private:
    HeatmapGrid m_grid;
    bool m_dark = false;
};

} // namespace quorvik
