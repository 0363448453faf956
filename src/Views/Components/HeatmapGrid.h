#pragma once

#include "Shell/ThemeService.h"

#include <QColor>
#include <QList>
#include <QString>

namespace quorvik {

// An activity grid of levels 0 to 4, stored column after column: row r of column c is
// element c × rows + r. Cells beyond the list are level 0; extra elements are unused.
struct HeatmapGrid {
    QList<int> levels;
    int rows = 0;
    int cols = 0;

    int levelAt(int row, int col) const;
    // The accent at rising strength for levels 1 to 4; any other level is empty.
    static QColor color(int level, ThemeService::Mode mode);
    // "M", "W", "F" and "S" beside rows 0, 2, 4 and 6; the other rows have none.
    static QString rowLabel(int row);
};

} // namespace quorvik
