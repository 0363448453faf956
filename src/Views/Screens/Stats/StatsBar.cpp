/*
 * Boxes each bar in a QVariant, keeping the order; no bars give an empty list.
 */
#include "Views/Screens/Stats/StatsBar.h"

namespace quorvik {

QVariantList StatsBar::variantList(const QList<StatsBar>& bars)
{
    QVariantList list;
    list.reserve(bars.size());
    for (const StatsBar& bar : bars)
        list.append(QVariant::fromValue(bar));
    return list;
}

} // namespace quorvik
