#include "Views/Main/MainWindowFactory.h"

#include "Logging/Logger.h"
#include "Views/Components/MenuBarIconProvider.h"
#include "Views/Theme/AppFonts.h"

#include <QQmlComponent>
#include <QQmlEngine>

namespace quorvik {

namespace {
constexpr const char* rootProperty = "root";
}

std::unique_ptr<QQuickWindow> MainWindowFactory::create(Services services)
{
    const Logger log(LogCategory::app);
    AppFonts::registerBundled();
    auto* engine = new QQmlEngine;
    engine->addImportPath(QStringLiteral("qrc:/"));
    engine->addImageProvider(QString::fromLatin1(MenuBarIconProvider::id), new MenuBarIconProvider);
    auto* root = new MainWindowRoot(std::move(services));
    // The screens build their models over the window's services, found through the engine.
    root->services().publishTo(*engine);

    QQmlComponent component(engine, QUrl(QStringLiteral("qrc:/Quorvik/Main/MainWindow.qml")));
    if (!component.isReady()) {
        log.error("The main window could not be built: %1", component.errorString());
        delete root;
        delete engine;
        return nullptr;
    }
    QObject* made
        = component.createWithInitialProperties({ { QString::fromLatin1(rootProperty), QVariant::fromValue(root) } });
    auto* window = qobject_cast<QQuickWindow*>(made);
    if (!window) {
        log.error("The main window could not be built: %1", component.errorString());
        delete made;
        delete root;
        delete engine;
        return nullptr;
    }
    // The window goes first; its engine and root only once it is entirely gone.
    QObject::connect(window, &QObject::destroyed, engine, [engine, root] {
        root->deleteLater();
        engine->deleteLater();
    });
    return std::unique_ptr<QQuickWindow>(window);
}

MainWindowRoot* MainWindowFactory::root(const QWindow* window)
{
    if (!window)
        return nullptr;
    return qobject_cast<MainWindowRoot*>(window->property(rootProperty).value<QObject*>());
}

} // namespace quorvik
