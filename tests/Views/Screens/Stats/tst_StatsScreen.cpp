#include "support/MainWindowFixture.h"
#include "support/QuorvikPluginImport.h"
#include "support/Screenshots.h"
#include "support/TestEntry.h"
#include "support/WindowTestSteps.h"
#include "support/XTestInput.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <algorithm>

namespace StatsScreenTests {

using namespace quorvik;
using namespace quorvik::test;
using Route = NavigationModel::Route;

namespace {

const QString usagePath = QStringLiteral("/functions/v1/usage");

QJsonObject figures(int transcriptions, int words, int seconds)
{
    return QJsonObject { { "transcriptions", transcriptions }, { "words", words }, { "seconds", seconds },
        { "estimated_cost_usd", 0 } };
}

// Ninety days up to today, busier in the mornings, in three applications (one the
// desktop names), or without the per-application list.
QByteArray usageAnswer(bool withApps = true)
{
    QJsonArray daily;
    const QDate today = QDate::currentDate();
    for (int i = 89; i >= 0; --i) {
        const int n = (i * 7) % 5;
        daily.append(QJsonObject { { "date", today.addDays(-i).toString(Qt::ISODate) }, { "transcriptions", n },
            { "words", n * (40 + (i * 13) % 60) }, { "seconds", n * 30 } });
    }
    QJsonArray hourly;
    for (int h = 7; h < 23; ++h)
        hourly.append(
            QJsonObject { { "hour", h }, { "transcriptions", (h * 5) % 17 }, { "words", 0 }, { "seconds", 0 } });
    QJsonObject stats {
        { "month", figures(40, 2100, 1200) },
        { "all_time", figures(1234, 56789, 7322) },
        { "periods",
            QJsonObject { { "d7", figures(18, 900, 420) }, { "d30", figures(70, 3400, 1800) },
                { "d90", figures(180, 9100, 5400) } } },
        { "daily", daily },
        { "hourly", hourly },
        { "days", 90 },
    };
    if (withApps) {
        stats.insert("by_app",
            QJsonArray { QJsonObject { { "app_bundle_id", "org.example.Writer" }, { "transcriptions", 120 },
                             { "words", 0 }, { "seconds", 0 } },
                QJsonObject { { "app_bundle_id", "org.example.mail" }, { "transcriptions", 45 }, { "words", 0 },
                    { "seconds", 0 } },
                QJsonObject { { "transcriptions", 15 }, { "words", 0 }, { "seconds", 0 } } });
    }
    return QJsonDocument(stats).toJson(QJsonDocument::Compact);
}

struct StatsWindow {
    MainWindowFixture f;

    explicit StatsWindow(ScriptedReply reply = ScriptedReply::json(200, usageAnswer()))
    {
        f.auth.backend.route("GET", usagePath, reply);
        f.workspace.names.insert(QStringLiteral("org.example.Writer"), QStringLiteral("Writer"));
    }

    QQuickWindow* open(bool dark = false)
    {
        f.theme->setMode(dark ? ThemeService::Mode::dark : ThemeService::Mode::light);
        QQuickWindow* w = f.open();
        if (!w)
            return nullptr;
        w->requestActivate();
        // The window opens on Home, which asks for the statistics once as it shows.
        return QTest::qWaitFor(
                   [&] { return w->isActive() && f.item(QStringLiteral("sidebar.route.stats")) && allRequests() == 1; })
            ? w
            : nullptr;
    }
    QString text(const QString& name) const
    {
        QQuickItem* item = f.item(name);
        return item ? item->property("text").toString() : QStringLiteral("<missing %1>").arg(name);
    }
    qsizetype allRequests() const { return f.auth.backend.requests("GET", usagePath).size(); }
    // The Stats screen's own requests, after Home's.
    qsizetype requests() const { return allRequests() - 1; }
    // The period picker's segment (0 is 7 days).
    QString segment(int index) const
    {
        QQuickItem* picker = f.item(QStringLiteral("stats.periods"));
        QQuickItem* item = picker ? findItem(picker, QStringLiteral("segment.%1").arg(index)) : nullptr;
        return item ? item->objectName() : QString();
    }
    QPoint centreOfSegment(int index) const
    {
        QQuickItem* item = findItem(f.item(QStringLiteral("stats.periods")), QStringLiteral("segment.%1").arg(index));
        return item->mapToGlobal(QPointF(item->width() / 2, item->height() / 2)).toPoint();
    }
    // Scrolls the screen so that the item's top shows near the top of the view, as far
    // as the content reaches; none: back to the top. False without a scroll view.
    bool scrollTo(const QString& name = {}) const
    {
        QQuickItem* scroll = f.item(QStringLiteral("stats.scroll"));
        QQuickItem* flick = scroll ? scroll->property("contentItem").value<QQuickItem*>() : nullptr;
        QQuickItem* content = flick ? flick->property("contentItem").value<QQuickItem*>() : nullptr;
        QQuickItem* item = name.isEmpty() ? nullptr : f.item(name);
        if (!content || (!name.isEmpty() && !item))
            return false;
        const qreal furthest = std::max(0.0, flick->property("contentHeight").toReal() - flick->height());
        const qreal top = item ? item->mapToItem(content, QPointF(0, 0)).y() - 24 : 0;
        flick->setProperty("contentY", std::clamp(top, 0.0, furthest));
        return true;
    }
};

} // namespace

class tst_StatsScreen : public QObject {
    Q_OBJECT
private slots:
    void cleanup() { QuorvikAppDelegate::setHost(nullptr); }

    // The sidebar reaches the screen; each period is clicked and read back; the screen
    // asks for the statistics once per showing, never per period.
    void periodsClicked()
    {
        StatsWindow stats;
        QVERIFY(stats.open());
        XTestInput input;
        QVERIFY(stats.f.click(input, QStringLiteral("sidebar.route.stats")));
        QTRY_COMPARE(stats.f.root()->nav()->route(), Route::stats);
        QTRY_COMPARE(stats.text(QStringLiteral("stats.hero.figure")), QStringLiteral("56,789"));
        QCOMPARE(stats.text(QStringLiteral("stats.hero.title")), QStringLiteral("Lifetime words"));
        QCOMPARE(stats.text(QStringLiteral("stats.hero.subLine")), QStringLiteral("captures: 1234"));
        QCOMPARE(stats.text(QStringLiteral("stats.kpi.time")), QStringLiteral("2h 2m"));
        QCOMPARE(stats.text(QStringLiteral("stats.apps.name.org.example.Writer")), QStringLiteral("Writer"));
        QCOMPARE(stats.text(QStringLiteral("stats.apps.name.unknown")), QStringLiteral("Unknown"));
        // The figures may come from Home's answer while the screen's own request is on its way.
        QTRY_COMPARE(stats.requests(), 1);

        const QList<std::pair<QString, QString>> periods { { "Words per day", "900" }, { "Words per day", "3,400" },
            { "Words per day", "9,100" }, { "Lifetime words", "56,789" } };
        for (int i = 0; i < periods.size(); ++i) {
            input.click(stats.centreOfSegment(i));
            QTRY_COMPARE(stats.text(QStringLiteral("stats.kpi.totalWords")), periods[i].second);
            QCOMPARE(stats.text(QStringLiteral("stats.hero.title")), periods[i].first);
        }
        QCOMPARE(stats.requests(), 1);

        // Away and back: a new screen, all time again, and one more request. Home asks
        // again as it shows; its request is waited for first, so that it cannot pass for
        // the Stats screen's, nor the two arrive together.
        QVERIFY(stats.f.click(input, QStringLiteral("sidebar.route.home")));
        QTRY_COMPARE(stats.f.root()->nav()->route(), Route::home);
        QTRY_COMPARE(stats.allRequests(), 3);
        QVERIFY(stats.f.click(input, QStringLiteral("sidebar.route.stats")));
        QTRY_COMPARE(stats.allRequests(), 4);
        QTRY_COMPARE(stats.text(QStringLiteral("stats.hero.title")), QStringLiteral("Lifetime words"));
    }

    // The header, the period buttons and the cards' titles reach assistive technology
    // over the real AT-SPI bus, as another program reads it.
    void readByAtSpi()
    {
        StatsWindow stats;
        QVERIFY(stats.open());
        QuorvikAppDelegate::openRoute(QStringLiteral("stats"));
        QTRY_COMPARE(stats.text(QStringLiteral("stats.hero.figure")), QStringLiteral("56,789"));
        const QStringList expected {
            QStringLiteral("heading\tStats"),
            QStringLiteral("label\tperiod: All time"),
            QStringLiteral("label\t1,234 captures all time"),
            QStringLiteral("radio button\t7 days"),
            QStringLiteral("radio button\tAll time"),
            QStringLiteral("label\tLifetime words"),
            QStringLiteral("heading\tActivity"),
            QStringLiteral("heading\tTime of day"),
            QStringLiteral("heading\tWPM over time"),
            QStringLiteral("heading\tWhere you dictate"),
            QStringLiteral("label\tWriter"),
        };
        const QString missing = missingFromOwnAtSpiTree(QStringLiteral(QUORVIK_ATSPI_TREE), expected);
        QVERIFY2(missing.isEmpty(), qPrintable(missing));
    }

    void screenshots_data() { themes(); }
    void screenshots()
    {
        QFETCH(bool, dark);
        const QString mode = dark ? QStringLiteral("-dark") : QStringLiteral("-light");
        {
            StatsWindow stats;
            QQuickWindow* w = stats.open(dark);
            QVERIFY(w);
            QuorvikAppDelegate::openRoute(QStringLiteral("stats"));
            QTRY_COMPARE(stats.text(QStringLiteral("stats.hero.figure")), QStringLiteral("56,789"));
            const QStringList names { "7d", "30d", "90d", "all" };
            XTestInput input;
            for (int i = 0; i < names.size(); ++i) {
                input.click(stats.centreOfSegment(i));
                QTRY_VERIFY(stats.f.item(QStringLiteral("stats.periods"))->property("selection").toInt() == i);
                QVERIFY(keepScreenshot(w->grabWindow(), QStringLiteral("stats-%1").arg(names[i]) + mode));
            }
            // The time-of-day and pace charts, below the fold, at each bar spacing the pace
            // chart has (6, 3 and 1 points).
            for (const int i : { 0, 1, 3 }) {
                QVERIFY(stats.scrollTo());
                input.click(stats.centreOfSegment(i));
                QTRY_VERIFY(stats.f.item(QStringLiteral("stats.periods"))->property("selection").toInt() == i);
                QVERIFY(stats.scrollTo(QStringLiteral("stats.card.pace")));
                QVERIFY(keepScreenshot(w->grabWindow(), QStringLiteral("stats-charts-%1").arg(names[i]) + mode));
            }
        }
        {
            // Loading: the first statistics are on their way.
            StatsWindow stats(ScriptedReply::held());
            QQuickWindow* w = stats.open(dark);
            QVERIFY(w);
            QuorvikAppDelegate::openRoute(QStringLiteral("stats"));
            QTRY_COMPARE(stats.requests(), 1);
            QTRY_COMPARE(stats.text(QStringLiteral("stats.emptyNote")), QStringLiteral("Loading your usage\u2026"));
            QVERIFY(keepScreenshot(w->grabWindow(), QStringLiteral("stats-loading") + mode));
        }
        {
            // No data: the fetch failed and nothing was ever published.
            StatsWindow stats(ScriptedReply::json(500, QByteArray("{\"error\":\"down\"}")));
            QQuickWindow* w = stats.open(dark);
            QVERIFY(w);
            QuorvikAppDelegate::openRoute(QStringLiteral("stats"));
            QTRY_COMPARE(stats.requests(), 1);
            QTRY_VERIFY(!stats.f.usage->isLoading());
            QTRY_COMPARE(stats.text(QStringLiteral("stats.emptyNote")), QStringLiteral("No usage data yet."));
            QCOMPARE(stats.text(QStringLiteral("stats.kpi.totalWords")), QStringLiteral("\u2014"));
            QVERIFY(keepScreenshot(w->grabWindow(), QStringLiteral("stats-no-data") + mode));
        }
        {
            StatsWindow stats(ScriptedReply::json(200, usageAnswer(false)));
            QQuickWindow* w = stats.open(dark);
            QVERIFY(w);
            QuorvikAppDelegate::openRoute(QStringLiteral("stats"));
            QTRY_COMPARE(stats.text(QStringLiteral("stats.hero.figure")), QStringLiteral("56,789"));
            // The per-application card is the last: scrolled to, it shows its note.
            QQuickItem* scroll = stats.f.item(QStringLiteral("stats.scroll"));
            QQuickItem* flick = scroll->property("contentItem").value<QQuickItem*>();
            QVERIFY(flick);
            flick->setProperty("contentY", flick->property("contentHeight").toReal() - flick->height());
            QQuickItem* apps = stats.f.item(QStringLiteral("stats.card.apps"));
            QTRY_VERIFY(visibleOnScreen(apps));
            QCOMPARE(findItem(apps, QStringLiteral("stats.emptyNote"))->property("text").toString(),
                QStringLiteral("Per-app breakdown isn't available yet."));
            QVERIFY(keepScreenshot(w->grabWindow(), QStringLiteral("stats-no-app-data") + mode));
        }
    }
};

QUORVIK_TEST_CUSTOM_MAIN(tst_StatsScreen, runOnOwnDesktop<tst_StatsScreen>)

} // namespace StatsScreenTests

#include "tst_StatsScreen.moc"
