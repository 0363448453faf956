#pragma once

#include "Views/Window/NavigationModel.h"
#include "Views/Window/OnboardingDismissal.h"
#include "Views/Window/Services.h"
#include "Views/Window/WindowEnvironment.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <functional>

class QJSEngine;
class QQmlEngine;

namespace quorvik {

// What a window's screens are built over: the program's services, the window's
// navigation and environment (banner, modal, commands) and its onboarding's way out.
// The window publishes one to its QML engine; a screen's model, made by the screen's
// QML, reads it from there when it is created (`forModel`), and the QML reads which
// screens the services allow as the singleton `WindowServices`. Main thread only.
class WindowServices : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool hasAccount READ hasAccount CONSTANT)
    Q_PROPERTY(bool hasTransforms READ hasTransforms CONSTANT)
    Q_PROPERTY(bool hasVoiceEngineScreen READ hasVoiceEngineScreen CONSTANT)
    Q_PROPERTY(bool dictionaryAvailable READ dictionaryAvailable CONSTANT)
    Q_PROPERTY(bool historyAvailable READ historyAvailable CONSTANT)
public:
    // The window's part in its onboarding walkthrough: where a new walkthrough starts,
    // how one ends (skipped or finished), hiding it over the ready layout, and opening
    // it from the settings.
    struct Onboarding {
        std::function<int()> startStep;
        std::function<void(OnboardingDismissal)> end;
        std::function<void()> hide;
        std::function<void()> open;
    };

    WindowServices(const Services& services, NavigationModel* nav, WindowEnvironment environment, Onboarding onboarding,
        QObject* parent = nullptr);

    const Services& services() const { return m_services; }
    NavigationModel* nav() const { return m_nav; }
    const WindowEnvironment& environment() const { return m_environment; }
    const Onboarding& onboarding() const { return m_onboarding; }

    // The account page needs the account service; the Transforms screen the catalogue; the voice-engine page the engine
    // choice, both on-device models and the Parakeet policy; the Dictionary screen the
    // dictionary service and the defaults; the History screen the history, the
    // learning, the dictionary and the defaults.
    bool hasAccount() const { return m_services.auth != nullptr; }
    bool hasTransforms() const { return m_services.transforms != nullptr; }
    bool hasVoiceEngineScreen() const;
    bool dictionaryAvailable() const { return m_services.vocabularyService && m_services.defaults; }
    bool historyAvailable() const;

    // Makes this the services of everything `engine` builds, until this goes.
    void publishTo(QQmlEngine& engine);
    // What the engine that made `model` publishes; outside a window (no engine, or an
    // engine with none published) the empty services, where every service is missing.
    static const WindowServices& forModel(const QObject* model);
    // The QML singleton: the engine's published services (the empty ones without).
    static WindowServices* create(QQmlEngine* qml, QJSEngine* js);

private:
    Services m_services;
    QPointer<NavigationModel> m_nav;
    WindowEnvironment m_environment;
    Onboarding m_onboarding;
};

} // namespace quorvik
