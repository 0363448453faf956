/*
 * Looks up activity levels in a column-by-column list and turns them into theme colours and row
 * letters.
 */
#include "Views/Components/HeatmapGrid.h"

#include "Views/Theme/Tokens.h"

namespace quorvik {

// The caller keeps `row` below `rows`: with 7 rows, row 7 of column 0 would read index 7, which
// belongs to column 1.
int HeatmapGrid::levelAt(int row, int col) const
{
    if (row < 0 || col < 0 || rows <= 0)
        return 0;
    // Widened to 64 bits before multiplying, so a large grid can't overflow int.
    const qint64 index = qint64(col) * rows + row;
    return index < levels.size() ? levels[index] : 0;
}

QColor HeatmapGrid::color(int level, ThemeService::Mode mode)
{
    const auto accent = [&](qreal opacity) {
        QColor c = Tokens::resolve(Tokens::Color::accent, mode);
        // Scales the accent's own alpha instead of replacing it.
        c.setAlphaF(c.alphaF() * opacity);
        return c;
    };
    switch (level) {
    case 1:
        return accent(0.25);
    case 2:
        return accent(0.45);
    case 3:
        return accent(0.7);
    case 4:
        return accent(1.0);
    default:
        return Tokens::resolve(Tokens::Color::paper3, mode);
    }
}

QString HeatmapGrid::rowLabel(int row)
{
    switch (row) {
    case 0:
        return QStringLiteral("M");
    case 2:
        return QStringLiteral("W");
    case 4:
        return QStringLiteral("F");
    case 6:
        return QStringLiteral("S");
    default:
        return QString();
    }
}

} // namespace quorvik
