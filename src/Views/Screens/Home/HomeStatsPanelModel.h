#pragma once

#include "Account/UsageStats.h"
#include "Views/Screens/Home/HomeUsageSummary.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace quorvik {

class HotkeyService;
class NavigationModel;
class UsageService;

// The Home screen's column of cards: the three headline figures, the usage card and
// the record hotkey with its "Change…" button. Recomputed whenever the usage service
// publishes figures or starts or ends a fetch, and whenever the record hotkey
// changes. Main thread only.
class HomeStatsPanelModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the Home screen")
    Q_PROPERTY(bool loading READ loading NOTIFY usageChanged)
    Q_PROPERTY(QString totalWords READ totalWords NOTIFY usageChanged)
    Q_PROPERTY(QString wpm READ wpm NOTIFY usageChanged)
    Q_PROPERTY(QString thirdValue READ thirdValue NOTIFY usageChanged)
    Q_PROPERTY(QString thirdLabel READ thirdLabel NOTIFY usageChanged)
    Q_PROPERTY(QString usageHeadline READ usageHeadline NOTIFY usageChanged)
    Q_PROPERTY(QString usageSuffix READ usageSuffix NOTIFY usageChanged)
    Q_PROPERTY(QString usageCaption READ usageCaption NOTIFY usageChanged)
    Q_PROPERTY(int recordKeyCode READ recordKeyCode NOTIFY bindingChanged)
    Q_PROPERTY(int recordModifiers READ recordModifiers NOTIFY bindingChanged)
public:
    // Words a minute that typing is taken to reach, for the time saved.
    static constexpr double typingWordsPerMinute = 40;

    // Any of them may be null: no figures, the default binding, no navigation.
    HomeStatsPanelModel(UsageService* usage, HotkeyService* hotkeys, NavigationModel* nav, QObject* parent = nullptr);

    // The figures as they read for given statistics (none: not fetched yet).
    static QString totalWords(const std::optional<UsageStats>& stats);
    static QString wpm(const std::optional<UsageStats>& stats);
    static QString thirdValue(const std::optional<UsageStats>& stats);
    static QString thirdLabel(const std::optional<UsageStats>& stats);
    // The usage card's time saved: this month's, or "—" without words this month.
    static QString timeSaved(const std::optional<UsageStats>& stats);

    // The first fetch is running: the loading card stands in for the figures.
    bool loading() const;
    QString totalWords() const { return totalWords(stats()); }
    QString wpm() const { return wpm(stats()); }
    QString thirdValue() const { return thirdValue(stats()); }
    QString thirdLabel() const { return thirdLabel(stats()); }
    QString usageHeadline() const { return HomeUsageSummary(stats()).headline(); }
    QString usageSuffix() const { return HomeUsageSummary(stats()).suffix; }
    QString usageCaption() const { return HomeUsageSummary(stats()).caption(timeSaved(stats())); }
    int recordKeyCode() const;
    int recordModifiers() const;

    // "Change…": the settings popover on its shortcuts page.
    Q_INVOKABLE void changeBinding();

signals:
    void usageChanged();
    void bindingChanged();

private:
    const std::optional<UsageStats>& stats() const;

    QPointer<UsageService> m_usage;
    QPointer<HotkeyService> m_hotkeys;
    QPointer<NavigationModel> m_nav;
};

} // namespace quorvik
