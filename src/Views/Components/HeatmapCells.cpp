/*
 * Holds the grid inputs set from QML and works out the colours afresh at each read. The setters
 * share one change signal, so any real change makes bindings read the colours again.
 */
#include "Views/Components/HeatmapCells.h"

#include <algorithm>

namespace quorvik {

HeatmapCells::HeatmapCells(QObject* parent)
    : QObject(parent)
{
}

void HeatmapCells::setLevels(const QList<int>& levels)
{
    if (levels == m_grid.levels)
        return;
    m_grid.levels = levels;
    emit changed();
}

void HeatmapCells::setRows(int rows)
{
    // Clamping comes before the comparison, so setting -3 on a grid of 0 rows emits nothing.
    rows = std::max(rows, 0);
    if (rows == m_grid.rows)
        return;
    m_grid.rows = rows;
    emit changed();
}

void HeatmapCells::setCols(int cols)
{
    cols = std::max(cols, 0);
    if (cols == m_grid.cols)
        return;
    m_grid.cols = cols;
    emit changed();
}

void HeatmapCells::setDark(bool dark)
{
    if (dark == m_dark)
        return;
    m_dark = dark;
    emit changed();
}

QVariantList HeatmapCells::colors() const
{
    const auto mode = m_dark ? ThemeService::Mode::dark : ThemeService::Mode::light;
    QVariantList colors;
    colors.reserve(qsizetype(m_grid.rows) * m_grid.cols);
    // Columns are the outer loop to match the level order: with 7 rows, entry 7 is row 0 of column
    // 1.
    for (int col = 0; col < m_grid.cols; ++col)
        for (int row = 0; row < m_grid.rows; ++row)
            colors.append(HeatmapGrid::color(m_grid.levelAt(row, col), mode));
    return colors;
}

} // namespace quorvik
