/*
 * Turns timestamp texts into instants and checks that each gives the right one or nothing at all.
 * The rows of parse_data feed parse, which converts the result to UTC before comparing, so the
 * offset a text was written with does not matter. An empty expected text marks a row that must be
 * refused. A missing text is tested on its own, because a column of strings cannot hold it.
 */
#include "Account/PostgrestTimestamp.h"

#include "support/TestEntry.h"

#include <QTest>

namespace PostgrestTimestampTests {

using namespace quorvik;

class tst_PostgrestTimestamp : public QObject {
    Q_OBJECT
private slots:
    void parse_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected"); // ISO text in UTC with milliseconds, or empty for nothing
        QTest::newRow("utc") << "2024-05-01T10:20:30Z"
                             << "2024-05-01T10:20:30.000Z";
        QTest::newRow("offset moves the instant") << "2024-05-01T10:20:30+02:00"
                                                  << "2024-05-01T08:20:30.000Z";
        // The offset is subtracted, so a negative one moves forward: 23:20:30 plus 5:30 is
        // 04:50:30 on the next day.
        QTest::newRow("negative offset") << "2024-05-01T23:20:30-05:30"
                                         << "2024-05-02T04:50:30.000Z";
        // Beyond the offsets in civil use but still a definite instant: 15 hours back from
        // 10:20:30 is 19:20:30 the day before.
        QTest::newRow("offset beyond fourteen hours") << "2024-05-01T10:20:30+15:00"
                                                      << "2024-04-30T19:20:30.000Z";
        QTest::newRow("largest negative offset") << "2024-05-01T10:20:30.250-23:59"
                                                 << "2024-05-02T10:19:30.250Z";
        QTest::newRow("milliseconds kept") << "2024-05-01T10:20:30.123Z"
                                           << "2024-05-01T10:20:30.123Z";
        // A fraction and not a count of milliseconds: .5 is 500 ms.
        QTest::newRow("one fraction digit") << "2024-05-01T10:20:30.5Z"
                                            << "2024-05-01T10:20:30.500Z";
        // With six digits the whole fraction is dropped, not shortened to .123.
        QTest::newRow("microseconds cut to the second") << "2024-05-01T10:20:30.123456+00:00"
                                                        << "2024-05-01T10:20:30.000Z";
        // Not rounded up either: .999999 still gives second 30.
        QTest::newRow("long fraction with offset") << "2024-05-01T10:20:30.999999+01:00"
                                                   << "2024-05-01T09:20:30.000Z";
        QTest::newRow("empty") << ""
                               << "";
        // Without an offset the instant is unknown, so nothing is returned instead of assuming UTC
        // or local time.
        QTest::newRow("no offset") << "2024-05-01T10:20:30"
                                   << "";
        QTest::newRow("fraction, no offset") << "2024-05-01T10:20:30.123456"
                                             << "";
        QTest::newRow("date only") << "2024-05-01"
                                   << "";
        QTest::newRow("space for T") << "2024-05-01 10:20:30Z"
                                     << "";
        // Does not roll over into March.
        QTest::newRow("impossible date") << "2024-02-30T10:20:30Z"
                                         << "";
        QTest::newRow("hour out of range") << "2024-05-01T24:20:30Z"
                                           << "";
        QTest::newRow("leading blank") << " 2024-05-01T10:20:30Z"
                                       << "";
        QTest::newRow("lower-case z") << "2024-05-01T10:20:30z"
                                      << "";
    }
    void parse()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        const auto parsed = PostgrestTimestamp::parse(text);
        if (expected.isEmpty()) {
            QVERIFY(!parsed);
        } else {
            QVERIFY(parsed);
            // This format writes three fraction digits even when they are zero, and a Z for UTC,
            // so the expected texts must have both.
            QCOMPARE(parsed->toUTC().toString(Qt::ISODateWithMs), expected);
        }
    }

    void nothingGivesNothing() { QVERIFY(!PostgrestTimestamp::parse(std::nullopt)); }
};

QUORVIK_TEST_GUILESS_MAIN(tst_PostgrestTimestamp)

} // namespace PostgrestTimestampTests

#include "tst_PostgrestTimestamp.moc"
