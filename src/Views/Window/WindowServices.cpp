/*
 * Carries a window's services to its screens through a property on the QML engine. publishTo
 * stores the object there; forModel and create read it back, each falling back to empty services.
 * publishTo must run before the engine makes a screen's model, which looks the services up once,
 * at its creation.
 */
#include "Views/Window/WindowServices.h"

#include "Views/Window/NavigationModel.h"

#include <QQmlEngine>

namespace quorvik {

namespace {

constexpr const char* publishedProperty = "quorvik.windowServices";

WindowServices* publishedBy(const QQmlEngine* engine)
{
    if (!engine)
        return nullptr;
    return qobject_cast<WindowServices*>(engine->property(publishedProperty).value<QObject*>());
}

} // namespace

// Keeps its own copy of the services struct, so later changes to the caller's are not seen here.
WindowServices::WindowServices(const Services& services, NavigationModel* nav, WindowEnvironment environment,
    Onboarding onboarding, QObject* parent)
    : QObject(parent)
    , m_services(services)
    , m_nav(nav)
    , m_environment(std::move(environment))
    , m_onboarding(std::move(onboarding))
{
}

bool WindowServices::hasVoiceEngineScreen() const
{
    return m_services.voiceEngine && m_services.appleSpeechModel && m_services.parakeetModel
        && m_services.parakeetPolicy;
}

bool WindowServices::historyAvailable() const
{
    return m_services.history && m_services.learning && m_services.vocabulary && m_services.defaults;
}

void WindowServices::publishTo(QQmlEngine& engine)
{
    // Stored as a plain QObject pointer because publishedBy reads that type before casting.
    engine.setProperty(publishedProperty, QVariant::fromValue(static_cast<QObject*>(this)));
    QQmlEngine* published = &engine;
    // With the engine as context, the connection ends if the engine is destroyed first.
    connect(this, &QObject::destroyed, published, [published] { published->setProperty(publishedProperty, {}); });
}

const WindowServices& WindowServices::forModel(const QObject* model)
{
    if (WindowServices* published = publishedBy(qmlEngine(model)))
        return *published;
    // Built on first need and shared by every later caller without published services.
    static const WindowServices none({}, nullptr, {}, {});
    return none;
}

WindowServices* WindowServices::create(QQmlEngine* qml, QJSEngine*)
{
    WindowServices* published = publishedBy(qml);
    if (!published) {
        // The engine owns this one and deletes it with itself.
        return new WindowServices({}, nullptr, {}, {});
    }
    // The window owns its services; the engine only reads them.
    QQmlEngine::setObjectOwnership(published, QQmlEngine::CppOwnership);
    return published;
}

} // namespace quorvik
