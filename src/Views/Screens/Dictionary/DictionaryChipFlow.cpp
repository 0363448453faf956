/*
 * Places the chips in a single pass, tracking the next free position and the current row's height.
 */
#include "Views/Screens/Dictionary/DictionaryChipFlow.h"

#include <algorithm>

namespace quorvik {

DictionaryChipFlow::Layout DictionaryChipFlow::layout(const QList<QSizeF>& children, std::optional<qreal> width) const
{
    Layout result;
    qreal x = 0;
    qreal y = 0;
    qreal rowHeight = 0;
    qreal widest = 0;
    for (const QSizeF& child : children) {
        // With width 100 and spacing 6, chips of 60, 30 and 20: 66 + 30 fits, 102 + 20 wraps.
        if (x > 0 && width && x + child.width() > *width) {
            y += rowHeight + lineSpacing;
            x = 0;
            rowHeight = 0;
        }
        result.positions << QPointF(x, y);
        x += child.width() + spacing;
        widest = std::max(widest, x - spacing);
        rowHeight = std::max(rowHeight, child.height());
    }
    // Capped, so a chip that sticks out does not widen the flow.
    result.size = QSizeF(width ? std::min(*width, widest) : widest, y + rowHeight);
    return result;
}

} // namespace quorvik
