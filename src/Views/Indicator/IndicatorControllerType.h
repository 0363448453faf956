#pragma once

#include "Indicator/IndicatorController.h"

#include <QtQml/qqmlregistration.h>

namespace quorvik {

// The indicator's controller, a type of src/Indicator, named for the QML: its views take
// it as `required property IndicatorController controller`, so qmllint and the QML
// compiler know every property and call they make on it.
struct IndicatorControllerType {
    Q_GADGET
    QML_FOREIGN(quorvik::IndicatorController)
    QML_NAMED_ELEMENT(IndicatorController)
    QML_UNCREATABLE("made by the program")
};

} // namespace quorvik
