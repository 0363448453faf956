#pragma once

// Links the Quorvik QML module's static plugin into a test executable. A header, so
// that files compiled together in one batch import it once.

#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(QuorvikPlugin)
