#pragma once

#include "Backend/HttpCancellation.h"
#include "Views/Screens/Stats/StatsScreenContent.h"
#include "Views/Window/ScreenModel.h"

#include <QDate>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

namespace quorvik {

class UsageService;

// The Stats screen: the period picked (all time at first, never stored), and every text,
// figure and chart of it, worked out again whenever the usage service publishes or
// starts or ends a fetch, or the period changes. Its first appearance asks for fresh
// statistics once, a request that ends when the screen goes; a period change fetches
// nothing. Main thread only.
class StatsScreenModel : public quorvik::ScreenModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(Period period READ period NOTIFY periodChanged)
    Q_PROPERTY(QVariantList periodOptions READ periodOptions CONSTANT)
    Q_PROPERTY(QString crumb READ crumb CONSTANT)
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QStringList metaLines READ metaLines NOTIFY metaChanged)
    Q_PROPERTY(QString heroTitle READ heroTitle NOTIFY heroChanged)
    Q_PROPERTY(QString heroSubLine READ heroSubLine NOTIFY heroChanged)
    Q_PROPERTY(quorvik::StatsHeroContent hero READ hero NOTIFY heroChanged)
    Q_PROPERTY(QString totalWords READ totalWords NOTIFY figuresChanged)
    Q_PROPERTY(QString captures READ captures NOTIFY figuresChanged)
    Q_PROPERTY(QString time READ time NOTIFY figuresChanged)
    Q_PROPERTY(QString windowCaption READ windowCaption NOTIFY windowCaptionChanged)
    Q_PROPERTY(quorvik::ActivityHeatmapModel heatmap READ heatmap NOTIFY heatmapChanged)
    Q_PROPERTY(quorvik::TimeOfDayChartModel timeOfDay READ timeOfDay NOTIFY timeOfDayChanged)
    Q_PROPERTY(quorvik::WPMChartModel pace READ pace NOTIFY paceChanged)
    Q_PROPERTY(quorvik::AppDistributionModel apps READ apps NOTIFY appsChanged)
public:
    enum class Period { d7, d30, d90, allTime };
    Q_ENUM(Period)

    struct Services {
        UsageService* usage = nullptr;
        // Application names by id (the desktop entries'); none: ids stand for names.
        StatsSeries::NameLookup applicationName;
        // Today's date for the activity grid (the system's when unset).
        std::function<QDate()> today;
    };

    // Made by the screen's QML over its window's services.
    explicit StatsScreenModel(QObject* parent = nullptr);
    explicit StatsScreenModel(Services services, QObject* parent = nullptr);
    ~StatsScreenModel() override;

    Period period() const { return m_period; }
    // Picks the period; only the hero, the figures and the pace chart change.
    Q_INVOKABLE void selectPeriod(quorvik::StatsScreenModel::Period period);
    // The picker's segments: { value, label } in order.
    QVariantList periodOptions() const;

    // Asks for fresh statistics, once per screen; the screen calls it when it shows.
    Q_INVOKABLE void appear();

    QString crumb() const { return QStringLiteral("Workspace / Stats"); }
    QString title() const { return QStringLiteral("Stats"); }
    const StatsScreenContent& content() const { return m_content; }
    QStringList metaLines() const { return m_content.metaLines; }
    QString heroTitle() const { return m_content.heroTitle; }
    QString heroSubLine() const { return m_content.heroSubLine; }
    StatsHeroContent hero() const { return m_content.hero; }
    QString totalWords() const { return m_content.totalWords; }
    QString captures() const { return m_content.captures; }
    QString time() const { return m_content.time; }
    QString windowCaption() const { return m_content.windowCaption; }
    ActivityHeatmapModel heatmap() const { return m_content.heatmap; }
    TimeOfDayChartModel timeOfDay() const { return m_content.timeOfDay; }
    WPMChartModel pace() const { return m_content.pace; }
    AppDistributionModel apps() const { return m_content.apps; }

signals:
    // Each part tells only when it changed: a period switch redraws the hero, the
    // figures and the pace chart, not the charts of the whole window.
    void periodChanged();
    void metaChanged();
    void heroChanged();
    void figuresChanged();
    void windowCaptionChanged();
    void heatmapChanged();
    void timeOfDayChanged();
    void paceChanged();
    void appsChanged();

private:
    void build(const WindowServices& window) override;
    void start(Services services);
    void recompute();

    QPointer<UsageService> m_usage;
    Services m_services;
    Period m_period = Period::allTime;
    QList<StatsSeries::DayPoint> m_days; // of the service's statistics
    StatsScreenContent m_content;
    bool m_appeared = false;
    std::optional<HttpCancellation> m_refresh;
};

} // namespace quorvik
