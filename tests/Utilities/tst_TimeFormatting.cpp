#include "Utilities/TimeFormatting.h"

#include "support/TestEntry.h"

#include <QTest>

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
        QTest::newRow("59.5 rounds up") << 59.5 << "1m";
        QTest::newRow("60") << 60.0 << "1m";
        QTest::newRow("61") << 61.0 << "1m 1s";
        QTest::newRow("3599") << 3599.0 << "59m 59s";
        QTest::newRow("3600") << 3600.0 << "1h";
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
};

QUORVIK_TEST_GUILESS_MAIN(tst_TimeFormatting)

} // namespace TimeFormattingTests

#include "tst_TimeFormatting.moc"
