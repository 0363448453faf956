/*
 * One process-wide object, built on first use, turns each post into a Qt signal.
 */
#include "Utilities/NotificationCenter.h"

namespace quorvik {

NotificationCenter& NotificationCenter::defaultCenter()
{
    static NotificationCenter center;
    return center;
}

void NotificationCenter::post(const QString& name, const QVariant& object)
{
    emit posted(name, object);
}

} // namespace quorvik
