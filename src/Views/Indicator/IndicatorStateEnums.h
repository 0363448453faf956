#pragma once

#include "Indicator/IndicatorState.h"

#include <QtQml/qqmlregistration.h>

namespace quorvik::IndicatorStateEnums {

// The indicator state's enumerations for the QML, as `IndicatorState.Kind.result`:
// the views compare the view model's `kind` with these, never with a spelled name.
Q_NAMESPACE
QML_FOREIGN_NAMESPACE(quorvik::IndicatorState)
QML_NAMED_ELEMENT(IndicatorState)

} // namespace quorvik::IndicatorStateEnums
