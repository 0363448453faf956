#pragma once

#include <QList>
#include <QPointF>
#include <QSizeF>

#include <optional>

namespace quorvik {

// How the explainer's chips are laid out: left to right at their own sizes, wrapping
// onto a new row when the next one would pass the available width; a row's first chip
// never wraps, so a chip wider than the width gets a row of its own and sticks out.
// Rows share their top edge and are `lineSpacing` apart.
struct DictionaryChipFlow {
    qreal spacing = 6;
    qreal lineSpacing = 6;

    struct Layout {
        QList<QPointF> positions; // each child's top-left corner
        QSizeF size; // what the flow asks for
    };

    // `width` none: unlimited (everything on one row).
    Layout layout(const QList<QSizeF>& children, std::optional<qreal> width) const;
};

} // namespace quorvik
