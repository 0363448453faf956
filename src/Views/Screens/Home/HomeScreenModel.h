#pragma once

#include "Backend/HttpCancellation.h"
#include "Views/Screens/Home/HomeActivityFeedModel.h"
#include "Views/Screens/Home/HomeStatsPanelModel.h"
#include "Views/Window/ScreenModel.h"
#include "Views/Window/WindowEnvironment.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace quorvik {

class AuthService;
class HotkeyService;
class UsageService;

// The Home screen: the greeting, the banner's two ways on, the feed and the stats
// panel. Each time it comes in front it asks for fresh usage figures, and cancels that
// request when it leaves. The onboarding reminder's flag belongs to the window root,
// which outlives the screen. Main thread only.
class HomeScreenModel : public quorvik::ScreenModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString greeting READ greeting NOTIFY greetingChanged)
    Q_PROPERTY(quorvik::HomeActivityFeedModel* feed READ feed CONSTANT)
    Q_PROPERTY(quorvik::HomeStatsPanelModel* panel READ panel CONSTANT)
    Q_PROPERTY(bool shown READ shown WRITE setShown NOTIFY shownChanged)
public:
    struct Services {
        AuthService* auth = nullptr;
        UsageService* usage = nullptr;
        HotkeyService* hotkeys = nullptr;
        NavigationModel* nav = nullptr;
        HomeActivityFeedModel::Services feed;
    };

    // Made by the screen's QML over its window's services.
    explicit HomeScreenModel(QObject* parent = nullptr);
    // Every service may be null.
    HomeScreenModel(Services services, WindowEnvironment environment, QObject* parent = nullptr);
    ~HomeScreenModel() override;

    // "Hey Anna, get back into the flow with" (the record keys follow it).
    QString greeting() const;
    HomeActivityFeedModel* feed() const { return m_feed; }
    HomeStatsPanelModel* panel() const { return m_panel; }

    bool shown() const { return m_shown; }
    void setShown(bool shown);

    // The banner: the Transforms page, and the settings popover on onboarding.
    Q_INVOKABLE void tryTransforms();
    Q_INVOKABLE void howItWorks();

signals:
    void greetingChanged();
    void shownChanged();

private:
    void build(const WindowServices& window) override;
    void start(Services services, const WindowEnvironment& environment);
    void cancelRefresh();

    Services m_services;
    HomeActivityFeedModel* m_feed = nullptr;
    HomeStatsPanelModel* m_panel = nullptr;
    bool m_shown = false;
    std::optional<HttpCancellation> m_refresh;
};

} // namespace quorvik
