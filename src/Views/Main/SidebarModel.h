#pragma once

#include "Shell/ThemeService.h"
#include "Utilities/ContinuousClock.h"
#include "Utilities/ContinuousTimer.h"
#include "Views/Window/NavigationModel.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>

namespace quorvik {

class ClipboardHistory;
class PendingTranscriptions;

// What the sidebar shows besides the navigation model: the count pills, the footer's
// uptime, build and queue, and the theme switch. The uptime is counted on the
// continuous clock from the process start and read afresh every 30 s from then.
class SidebarModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the window's root")
    Q_PROPERTY(QString uptime READ uptime NOTIFY uptimeChanged)
    Q_PROPERTY(QString build READ build CONSTANT)
    Q_PROPERTY(QString queue READ queue NOTIFY queueChanged)
    Q_PROPERTY(int historyCount READ historyCount NOTIFY historyCountChanged)
    Q_PROPERTY(QString themeIcon READ themeIcon NOTIFY themeChanged)
    Q_PROPERTY(QString themeTooltip READ themeTooltip NOTIFY themeChanged)
public:
    using Now = std::function<ContinuousInstant()>;
    static constexpr std::chrono::seconds uptimeTick { 30 };

    struct Services {
        NavigationModel* nav = nullptr;
        ClipboardHistory* history = nullptr;
        PendingTranscriptions* pending = nullptr;
        ThemeService* theme = nullptr;
        ContinuousInstant processStart {};
        QString version;
        Now now; // the continuous clock by default
        std::unique_ptr<ContinuousTimer> timer; // a real continuous timer by default
    };

    explicit SidebarModel(Services inputs, QObject* parent = nullptr);
    ~SidebarModel() override;

    // The pill of a row: "live" for Logs, the entry count for History (none for an
    // empty history, "1.0k" and up from 1000), none for every other route.
    static std::optional<QString> numPill(NavigationModel::Route route, qsizetype historyCount);
    // "0m" … "59m", then "1h 0m", hours uncapped.
    static QString formatUptime(double seconds);
    // The version as shown: "—" when there is none.
    static QString shownVersion(const QString& version);
    static QString themeIcon(ThemeService::Mode mode);
    static QString themeTooltip(ThemeService::Mode mode);

    QString uptime() const;
    QString build() const { return shownVersion(m_version); }
    QString queue() const;
    int historyCount() const;
    QString themeIcon() const;
    QString themeTooltip() const;

    // For a row: the pill text, empty for none.
    QString pill(NavigationModel::Route route) const;
    Q_INVOKABLE QString pillOf(const QString& rawValue) const;
    Q_INVOKABLE void toggleTheme();
    // Opens the popover on General, or closes it leaving its tab alone.
    Q_INVOKABLE void clickSettings();

signals:
    void uptimeChanged();
    void queueChanged();
    void historyCountChanged();
    void themeChanged();

private:
    void armTick();

    QPointer<NavigationModel> m_nav;
    QPointer<ClipboardHistory> m_history;
    QPointer<PendingTranscriptions> m_pending;
    QPointer<ThemeService> m_theme;
    ContinuousInstant m_processStart;
    QString m_version;
    Now m_now;
    std::unique_ptr<ContinuousTimer> m_timer;
};

} // namespace quorvik
