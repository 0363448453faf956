/*
 * Checks the functions that turn the usage lists into what the stats charts draw: day and hour
 * points, app rows with names and shares, heatmap levels and short labels. Many of the tests are
 * tables, where a _data function fills the rows and Qt Test runs the function of the same name
 * once for each. Small builders make the records, so a row states little beyond what it is about.
 * Two things outlive a single call: the default locale, which is set again before each run, and
 * the app names already looked up, which is why the app tests use ids of their own.
 */
#include "Views/Screens/Stats/StatsSeries.h"

#include "support/TestEntry.h"

#include <QLocale>
#include <QTest>

namespace StatsSeriesTests {

using namespace quorvik;
using namespace quorvik::StatsSeries;

namespace {

// The defaults give a plain day with something in each figure, so a test can name the key alone.
UsageDay day(QString key, qint64 transcriptions = 1, qint64 words = 10, qint64 seconds = 60)
{
    return UsageDay { std::move(key), transcriptions, words, seconds };
}

// An empty id stands for dictations without a known app; appRows() gives them the id "unknown".
// The last two figures stay 0, as the shares come from the dictation counts.
UsageApp app(std::optional<QString> id, qint64 transcriptions)
{
    return UsageApp { std::move(id), transcriptions, 0, 0 };
}

// A day point on `date` with `transcriptions` dictations.
DayPoint point(QDate date, qint64 transcriptions)
{
    return DayPoint { date.toString(Qt::ISODate), date, transcriptions, 0, 0 };
}

} // namespace

class tst_StatsSeries : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls this before each function and each data row, so the German locale set in
    // shortDaysFollowTheLocale() doesn't reach the next one.
    void init() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    void daysKeepOnlyValidKeysInTheServersOrder_data()
    {
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<QStringList>("kept");
        QTest::newRow("a bad key between two days")
            << QStringList { "2024-03-04", "bad", "2024-03-05" } << QStringList { "2024-03-04", "2024-03-05" };
        // A key with a time is dropped whole, not cut down to its date.
        QTest::newRow("a time part") << QStringList { "2024-03-05T00:00:00", "2024-03-06" }
                                     << QStringList { "2024-03-06" };
        QTest::newRow("single-digit month and day") << QStringList { "2024-9-5" } << QStringList {};
        // 2024 is a leap year, so 29 February stays and 30 February goes. The bad key is not moved
        // on to 1 March.
        QTest::newRow("no such day") << QStringList { "2024-02-30", "2024-02-29" } << QStringList { "2024-02-29" };
        QTest::newRow("a trailing space") << QStringList { "2024-03-05 " } << QStringList {};
        // The year is 2024 in Arabic-Indic digits. A check that accepts any Unicode digit would
        // let it through.
        QTest::newRow("other digits") << QStringList { QStringLiteral("\u0662\u0660\u0662\u0664-03-05") }
                                      << QStringList {};
        // Days are neither sorted nor merged at this stage; points of the same day are added up
        // later, in heatmapLevels().
        QTest::newRow("unsorted and repeated, kept as sent") << QStringList { "2024-03-09", "2024-03-01",
            "2024-03-09" } << QStringList { "2024-03-09", "2024-03-01", "2024-03-09" };
    }
    void daysKeepOnlyValidKeysInTheServersOrder()
    {
        QFETCH(QStringList, keys);
        QFETCH(QStringList, kept);
        QList<UsageDay> daily;
        // Each day gets the same figures, so the loop below can check them without knowing which
        // keys were dropped.
        for (const QString& key : keys)
            daily.append(day(key, 2, 30, 90));
        const QList<DayPoint> points = days(daily);
        QStringList ids;
        for (const DayPoint& p : points) {
            ids.append(p.id);
            // The id is the key as sent and the date is its parsed form; the two must name the
            // same day.
            QCOMPARE(p.date, QDate::fromString(p.id, Qt::ISODate));
            QCOMPARE(p.transcriptions, 2);
            QCOMPARE(p.words, 30);
            QCOMPARE(p.seconds, 90);
        }
        QCOMPARE(ids, kept);
    }

    void noDailyListGivesNoDays() { QVERIFY(days(std::nullopt).isEmpty()); }

    void hoursSortStably()
    {
        // The two entries for hour 5 keep their order, 1 before 2, as a stable sort demands. Hour
        // 30 is on no clock but is kept and sorted last.
        const QList<UsageHour> hourly { { 5, 1, 10, 0 }, { 2, 7, 70, 0 }, { 5, 2, 20, 0 }, { 30, 3, 0, 0 } };
        const QList<HourPoint> expected { { 2, 7, 70 }, { 5, 1, 10 }, { 5, 2, 20 }, { 30, 3, 0 } };
        QCOMPARE(hours(hourly), expected);
        QVERIFY(hours(std::nullopt).isEmpty());
    }

    void appRowsShareTheDictations_data()
    {
        QTest::addColumn<std::optional<QList<UsageApp>>>("apps");
        QTest::addColumn<QStringList>("ids");
        QTest::addColumn<QList<double>>("shares");
        // The total is 3 + 1 + 0 = 4, so the shares are 3/4 and 1/4.
        QTest::newRow("a zero count counts towards the total but gets no row")
            << std::optional(
                   QList<UsageApp> { app("org.example.Share1", 3), app(std::nullopt, 1), app("org.example.Share2", 0) })
            << QStringList { "org.example.Share1", "unknown" } << QList<double> { 0.75, 0.25 };
        // Counting -2 as 0 keeps the total at 4. Added as it is, the total would be 2 and the
        // first share 1.5.
        QTest::newRow("a negative count counts as 0")
            << std::optional(QList<UsageApp> {
                   app("org.example.Share3", 3), app("org.example.Share4", -2), app("org.example.Share5", 1) })
            << QStringList { "org.example.Share3", "org.example.Share5" } << QList<double> { 0.75, 0.25 };
        // With a total of 0 there is nothing to divide by; the result is an empty list, not rows
        // with undefined shares.
        QTest::newRow("every count 0") << std::optional(QList<UsageApp> { app("org.example.Share6", 0) })
                                       << QStringList {} << QList<double> {};
        QTest::newRow("only negative counts")
            << std::optional(QList<UsageApp> { app("org.example.Share7", -5) }) << QStringList {} << QList<double> {};
        QTest::newRow("an empty list") << std::optional(QList<UsageApp> {}) << QStringList {} << QList<double> {};
        QTest::newRow("no list") << std::optional<QList<UsageApp>>() << QStringList {} << QList<double> {};
    }
    void appRowsShareTheDictations()
    {
        QFETCH(std::optional<QList<UsageApp>>, apps);
        QFETCH(QStringList, ids);
        QFETCH(QList<double>, shares);
        // This lookup finds no name, so a row falls back to its id, and the row without an app to
        // "Unknown".
        const QList<AppRow> rows = appRows(apps, [](const QString&) { return std::nullopt; });
        QStringList gotIDs;
        QList<double> gotShares;
        for (const AppRow& row : rows) {
            gotIDs.append(row.id);
            gotShares.append(row.share);
            QCOMPARE(row.name, row.id == "unknown" ? QStringLiteral("Unknown") : row.id);
        }
        QCOMPARE(gotIDs, ids);
        // Quarters are exact in binary floating point, so the shares can be compared without a
        // tolerance.
        QCOMPARE(gotShares, shares);
    }

    // The desktop is asked once per id and run; a failure is remembered as the id.
    void namesAreLookedUpOncePerRun()
    {
        // Records each question put to the lookup; the order and number of entries is what the
        // test is after.
        QStringList asked;
        QString installed;
        const NameLookup lookup = [&](const QString& id) -> std::optional<QString> {
            asked.append(id);
            if (id == QStringLiteral("org.example.Writer"))
                return QStringLiteral("Writer");
            // Stands for an app that gets installed while the program runs: no name at first, a
            // name once `installed` is set.
            if (id == QStringLiteral("org.example.Later") && !installed.isEmpty())
                return installed;
            return std::nullopt;
        };
        QCOMPARE(displayName(QStringLiteral("org.example.Writer"), lookup), QStringLiteral("Writer"));
        QCOMPARE(displayName(QStringLiteral("org.example.Later"), lookup), QStringLiteral("org.example.Later"));
        // From here the lookup would have an answer for the second id. The rows below still show
        // the id, because the earlier failure is remembered.
        installed = QStringLiteral("Later");
        const QList<AppRow> rows
            = appRows(QList<UsageApp> { app("org.example.Writer", 1), app("org.example.Later", 1) }, lookup);
        QCOMPARE(rows.at(0).name, QStringLiteral("Writer"));
        QCOMPARE(rows.at(1).name, QStringLiteral("org.example.Later"));
        // One question per id, although displayName() and appRows() both wanted the names: they
        // share what was learnt.
        QCOMPARE(asked, (QStringList { "org.example.Writer", "org.example.Later" }));
    }

    void heatmapShapes()
    {
        const QDate wednesday(2024, 9, 11);
        // Seven rows by thirteen weeks make 91 cells, present even without points. With no rows or
        // no weeks the list is empty.
        QCOMPARE(StatsSeries::heatmapLevels({}, 7, 13, wednesday), QList<int>(91, 0));
        QVERIFY(StatsSeries::heatmapLevels({ point(wednesday, 3) }, 0, 13, wednesday).isEmpty());
        QVERIFY(StatsSeries::heatmapLevels({ point(wednesday, 3) }, 7, 0, wednesday).isEmpty());
    }

    void levelsOfDays_data()
    {
        QTest::addColumn<QDate>("today");
        QTest::addColumn<QList<DayPoint>>("points");
        QTest::addColumn<QList<int>>("cells"); // indices of the non-zero levels
        QTest::addColumn<QList<int>>("levels"); // their levels
        // Cells run down the weeks: index = week * 7 + row, with Monday as row 0 and this week as
        // week 12. Wednesday is therefore 12 * 7 + 2 = 86.
        const QDate wednesday(2024, 9, 11); // week from Monday the 9th; grid from 2024-06-17
        QTest::newRow("a single day today")
            << wednesday << QList<DayPoint> { point(wednesday, 1) } << QList<int> { 12 * 7 + 2 } << QList<int> { 4 };
        // 17 June is the first cell, 84 days before Monday 9 September. The two days with 50 don't
        // count towards the maximum either, or the single dictation would not reach level 4.
        QTest::newRow("before the grid and after today are left out")
            << wednesday
            << QList<DayPoint> { point(QDate(2024, 6, 16), 50), point(QDate(2024, 6, 17), 1),
                   point(QDate(2024, 9, 12), 50) }
            << QList<int> { 0 } << QList<int> { 4 };
        // Monday 2 September is 11 * 7 = 77. The levels agree with quarters of the largest sum,
        // rounded up: for 1, 2, 3 and 8 of 8 these are 0.5, 1, 1.5 and 4, giving 1, 1, 2 and 4.
        QTest::newRow("sums 1, 2, 3 and 8")
            << wednesday
            << QList<DayPoint> { point(QDate(2024, 9, 2), 1), point(QDate(2024, 9, 3), 2), point(QDate(2024, 9, 4), 3),
                   point(QDate(2024, 9, 5), 8) }
            << QList<int> { 77, 78, 79, 80 } << QList<int> { 1, 1, 2, 4 };
        // The 9th sums to 2 and sets the maximum; the 10th has half of that, which is level 2.
        QTest::newRow("points of one day add up") << wednesday
                                                  << QList<DayPoint> { point(QDate(2024, 9, 9), 1),
                                                         point(QDate(2024, 9, 9), 1), point(QDate(2024, 9, 10), 1) }
                                                  << QList<int> { 84, 85 } << QList<int> { 4, 2 };
        const QDate monday(2024, 9, 9);
        // The Tuesday would be cell 85, but it lies after today and stays at 0.
        QTest::newRow("on a Monday only row 0 of this week")
            << monday << QList<DayPoint> { point(monday, 1), point(monday.addDays(1), 1) } << QList<int> { 84 }
            << QList<int> { 4 };
        const QDate sunday(2024, 9, 15);
        QList<DayPoint> wholeWeek;
        QList<int> weekCells;
        // Monday to Sunday fill cells 84 to 90, the last one of the grid. Equal sums all reach the
        // maximum, hence seven times level 4.
        for (int i = 0; i < 7; ++i) {
            wholeWeek.append(point(monday.addDays(i), 1));
            weekCells.append(84 + i);
        }
        QTest::newRow("on a Sunday all seven rows") << sunday << wholeWeek << weekCells << QList<int>(7, 4);
        // Without a positive sum there is no maximum to measure against, and the whole grid stays
        // at 0.
        QTest::newRow("only zero and negative counts")
            << wednesday << QList<DayPoint> { point(wednesday, 0), point(monday, -3) } << QList<int> {}
            << QList<int> {};
    }
    void levelsOfDays()
    {
        QFETCH(QDate, today);
        QFETCH(QList<DayPoint>, points);
        QFETCH(QList<int>, cells);
        QFETCH(QList<int>, levels);
        // The table lists the non-zero cells; the rest of the 91 must be 0, so a stray level
        // elsewhere fails too.
        QList<int> expected(91, 0);
        for (qsizetype i = 0; i < cells.size(); ++i)
            expected[cells[i]] = levels[i];
        QCOMPARE(StatsSeries::heatmapLevels(points, 7, 13, today), expected);
    }

    void hourLabels_data()
    {
        QTest::addColumn<qint64>("hour");
        QTest::addColumn<QString>("label");
        // Midnight and noon are written as 12, not 0. Hours outside the day wrap round: 24 reads
        // as 0 and -1 as 23.
        const QList<std::pair<qint64, const char*>> cases { { 0, "12a" }, { 9, "9a" }, { 11, "11a" }, { 12, "12p" },
            { 13, "1p" }, { 15, "3p" }, { 23, "11p" }, { 24, "12a" }, { -1, "11p" } };
        for (const auto& [hour, label] : cases)
            QTest::addRow("%lld", hour) << hour << QString::fromLatin1(label);
    }
    void hourLabels()
    {
        QFETCH(qint64, hour);
        QFETCH(QString, label);
        QCOMPARE(hourLabel(hour), label);
    }

    void shortDaysFollowTheLocale_data()
    {
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<QString>("text");
        QTest::newRow("US English") << QLocale(QLocale::English, QLocale::UnitedStates) << QStringLiteral("Mar 5");
        // The order of day and month has to change with the locale, not just the month's name.
        QTest::newRow("German") << QLocale(QLocale::German, QLocale::Germany) << QStringLiteral("5. M\u00e4rz");
    }
    void shortDaysFollowTheLocale()
    {
        QFETCH(QLocale, locale);
        QFETCH(QString, text);
        QLocale::setDefault(locale);
        QCOMPARE(shortDay(QDate(2024, 3, 5)), text);
    }
};

QUORVIK_TEST_MAIN(tst_StatsSeries)

} // namespace StatsSeriesTests

#include "tst_StatsSeries.moc"
