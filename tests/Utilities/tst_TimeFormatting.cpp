/*
 * Checks the functions that turn durations and dates into short text and say when that text is due
 * to change. Many rows sit on the edges between units, where rounding and cut-offs show.
 * `timeSaved` rounds to whole seconds, while `relativeShort` cuts the fraction off.
 * `relativeShort` and `untilRelativeShortChanges` are given `now` by the caller, so their tables
 * use a fixed instant, and the second is checked against the text of the first.
 */
#include "Utilities/TimeFormatting.h"

#include "support/TestEntry.h"

#include <QTest>
#include <QTimeZone>

namespace TimeFormattingTests {

using namespace quorvik;

class tst_TimeFormatting : public QObject {
    Q_OBJECT
private slots:
    void timeSaved_data()
    {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<QString>("expected");
        QTest::newRow("0") << 0.0 << "0s";
        QTest::newRow("59.4") << 59.4 << "59s";
        // Rounding comes before the split into units: 59.5 becomes 60, which is one minute with no
        // seconds part.
        QTest::newRow("59.5 rounds up") << 59.5 << "1m";
        QTest::newRow("60") << 60.0 << "1m";
        QTest::newRow("61") << 61.0 << "1m 1s";
        QTest::newRow("3599") << 3599.0 << "59m 59s";
        QTest::newRow("3600") << 3600.0 << "1h";
        // Two units are shown: 3661 is 1 h, 1 min and 1 s, and the seconds are cut, not rounded.
        // 86399 likewise stays at 23h 59m.
        QTest::newRow("3661 drops seconds") << 3661.0 << "1h 1m";
        QTest::newRow("86399") << 86399.0 << "23h 59m";
        QTest::newRow("86400") << 86400.0 << "1d";
        QTest::newRow("90000") << 90000.0 << "1d 1h";
        QTest::newRow("negative") << -3.0 << "-3s";
        QTest::newRow("negative half away from zero") << -2.5 << "-3s";
    }
    void timeSaved()
    {
        QFETCH(double, seconds);
        QFETCH(QString, expected);
        QCOMPARE(TimeFormatting::timeSaved(seconds), expected);
    }

    void relativeShort_data()
    {
        QTest::addColumn<qint64>("msecsAgo");
        QTest::addColumn<QString>("expected");
        QTest::newRow("now") << qint64(0) << "0s ago";
        QTest::newRow("59.9 s truncates") << qint64(59900) << "59s ago";
        QTest::newRow("60 s") << qint64(60000) << "1m ago";
        QTest::newRow("90 s") << qint64(90000) << "1m ago";
        QTest::newRow("3599 s") << qint64(3599000) << "59m ago";
        QTest::newRow("3600 s") << qint64(3600000) << "1h ago";
        QTest::newRow("86399 s") << qint64(86399000) << "23h ago";
        QTest::newRow("604799 s") << qint64(604799000) << "6d ago";
        QTest::newRow("10 days") << qint64(10) * 86400000 << "1 wk ago";
        // One second short of 35 days: 34 whole days hold 4 weeks. From 35 days on the text counts
        // months, so day 40 is 1 mo and not 5 wk.
        QTest::newRow("3023999 s") << qint64(3023999000) << "4 wk ago";
        QTest::newRow("35 days") << qint64(35) * 86400000 << "1 mo ago";
        QTest::newRow("40 days") << qint64(40) * 86400000 << "1 mo ago";
        // One second short of 360 days: 359 / 30 gives 11 months.
        QTest::newRow("31103999 s") << qint64(31103999000) << "11 mo ago";
        // Years start at 360 days, when twelve 30-day months are full. Dividing by 365 alone would
        // give 0 here and at 362 days; both must read 1.
        QTest::newRow("360 days") << qint64(360) * 86400000 << "1 yr ago";
        QTest::newRow("362 days") << qint64(362) * 86400000 << "1 yr ago";
        QTest::newRow("400 days") << qint64(400) * 86400000 << "1 yr ago";
        // A date ahead of `now` has its age held at zero, however far ahead it lies.
        QTest::newRow("future") << qint64(-5000) << "0s ago";
        QTest::newRow("far future") << qint64(-400) * 86400000 << "0s ago";
    }
    void relativeShort()
    {
        QFETCH(qint64, msecsAgo);
        QFETCH(QString, expected);
        const QDateTime now = QDateTime::fromMSecsSinceEpoch(1'800'000'000'000, Qt::UTC);
        QCOMPARE(TimeFormatting::relativeShort(now.addMSecs(-msecsAgo), now), expected);
    }
    // When the shown age next reads otherwise, so a list shown for a while keeps up.
    void untilRelativeShortChanges_data()
    {
        QTest::addColumn<qint64>("msecsAgo");
        QTest::addColumn<qint64>("until");
        QTest::newRow("just now") << qint64(0) << qint64(1000);
        // The next whole second is at 57000 ms, and 57000 - 56300 = 700.
        QTest::newRow("56.3 s: 57s at the next second") << qint64(56300) << qint64(700);
        QTest::newRow("59.9 s: 1m") << qint64(59900) << qint64(100);
        QTest::newRow("1 m: 2m a minute on") << qint64(60000) << qint64(60000);
        QTest::newRow("59 m 30 s: 1h") << qint64(3570000) << qint64(30000);
        // Counted in the unit shown: 3 h is 10800000 ms, and less 7800000 that leaves 3000000.
        QTest::newRow("2 h 10 m") << qint64(7800000) << qint64(3000000);
        QTest::newRow("3 days") << qint64(3) * 86400000 << qint64(86400000);
        QTest::newRow("future: from now") << qint64(-5000) << qint64(1000);
    }
    void untilRelativeShortChanges()
    {
        QFETCH(qint64, msecsAgo);
        QFETCH(qint64, until);
        const QDateTime now = QDateTime::fromMSecsSinceEpoch(1'800'000'000'000, Qt::UTC);
        const QDateTime date = now.addMSecs(-msecsAgo);
        QCOMPARE(TimeFormatting::untilRelativeShortChanges(date, now).count(), until);
        // Just before it, the text still reads the same; at it, it reads otherwise.
        if (msecsAgo >= 0) {
            // The future row cannot meet these checks: one second on, a date 5 s ahead is still 4
            // s ahead and reads 0s ago.
            const QDateTime at = now.addMSecs(until);
            QVERIFY(TimeFormatting::relativeShort(date, at.addMSecs(-1)) == TimeFormatting::relativeShort(date, now));
            if (msecsAgo < 86400000)
                QVERIFY(TimeFormatting::relativeShort(date, at) != TimeFormatting::relativeShort(date, now));
        }
    }

    void relativeShortOfAnInvalidDate()
    {
        // An invalid date gets the text of a zero age, not an empty string.
        QCOMPARE(TimeFormatting::relativeShort(QDateTime(), QDateTime::currentDateTimeUtc()), QStringLiteral("0s ago"));
    }
};

QUORVIK_TEST_GUILESS_MAIN(tst_TimeFormatting)

} // namespace TimeFormattingTests

#include "tst_TimeFormatting.moc"
