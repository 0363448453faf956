#pragma once

#include "Views/Screens/Stats/StatsBar.h"

#include <QList>
#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace quorvik {

// A chart's bars as one value for QML: the list goes from the chart model to the item
// that draws it as it is, with no script array of one object per bar in between.
struct StatsBarList {
    Q_GADGET
    QML_VALUE_TYPE(statsBarList)
    Q_PROPERTY(int count READ count)
public:
    QList<StatsBar> bars;

    int count() const { return int(bars.size()); }

    friend bool operator==(const StatsBarList&, const StatsBarList&) = default;
};

} // namespace quorvik
