#pragma once

#include "Views/Main/MainWindowRoot.h"

#include <QQuickWindow>

#include <memory>

namespace quorvik {

// Builds the main window: its own QML engine, its root model and the window, all
// synchronously, so a request posted right after the window was asked for finds the
// ready layout listening. Destroying the window releases the root and the engine.
class MainWindowFactory {
public:
    static std::unique_ptr<QQuickWindow> create(Services services);
    // The root model of a window this factory built; null for any other window.
    static MainWindowRoot* root(const QWindow* window);
};

} // namespace quorvik
