/*
 * Checks, by tables, the millisecond arithmetic for how long to wait for a final, and what is
 * recovered from a final that comes late. Each test slot has a partner with the suffix _data: Qt
 * Test runs the partner first to fill a table, then calls the slot once per row, which fetches its
 * columns by name and compares. The functions under test are called directly with plain values, so
 * no clock or connection is involved. Many rows sit on either side of a step, so a changed
 * constant or rounding fails a named row.
 */
#include "Live/LiveFinalBudget.h"
#include "Live/LiveLateFinal.h"

#include "support/TestEntry.h"

#include <QTest>

#include <limits>

namespace LiveFinalBudgetTests {

using namespace quorvik;

namespace {
// The extremes feed rows where adding, subtracting or multiplying before the range is checked
// would overflow a signed integer, which is undefined behaviour in C++.
constexpr qint64 int64Min = std::numeric_limits<qint64>::min();
constexpr qint64 int64Max = std::numeric_limits<qint64>::max();
} // namespace

class tst_LiveFinalBudget : public QObject {
    Q_OBJECT
private slots:
    // The expected windows fit one curve, fractions dropped: 1120 plus 6% of the duration, at
    // least 1600 and at most 3750 up to a duration of 60000; beyond that, 3750 plus 5% of the
    // excess, at most 7000. So 20000 gives 1120 + 1200 = 2320, and 90000 gives 3750 + 1500 = 5250.
    void budgets_data()
    {
        QTest::addColumn<std::optional<qint64>>("duration");
        QTest::addColumn<qint64>("window");
        using D = std::optional<qint64>;
        QTest::newRow("absent") << D() << qint64(1600);
        QTest::newRow("INT64_MIN") << D(int64Min) << qint64(1600);
        QTest::newRow("negative") << D(-1) << qint64(1600);
        QTest::newRow("0") << D(0) << qint64(1600);
        QTest::newRow("8000") << D(8000) << qint64(1600);
        QTest::newRow("8001") << D(8001) << qint64(1600);
        // 6% of 8016 is 480.96 and of 8017 is 481.02, so with fractions dropped the window leaves
        // its floor between them. Rounding to the nearest would leave it one row too early.
        QTest::newRow("8016") << D(8016) << qint64(1600);
        QTest::newRow("8017") << D(8017) << qint64(1601);
        QTest::newRow("20000") << D(20000) << qint64(2320);
        QTest::newRow("30000") << D(30000) << qint64(2920);
        // 6% gives 2629.98 here and 2630.04 in the next row, hence 3749 and then the 3750 plateau.
        QTest::newRow("43833") << D(43833) << qint64(3749);
        QTest::newRow("43834") << D(43834) << qint64(3750);
        QTest::newRow("60000") << D(60000) << qint64(3750);
        QTest::newRow("60001") << D(60001) << qint64(3750);
        // 5% of the 19 above 60000 is 0.95, which is dropped; 20 above gives the first whole
        // millisecond.
        QTest::newRow("60019") << D(60019) << qint64(3750);
        QTest::newRow("60020") << D(60020) << qint64(3751);
        QTest::newRow("80000") << D(80000) << qint64(4750);
        QTest::newRow("90000") << D(90000) << qint64(5250);
        QTest::newRow("124999") << D(124999) << qint64(6999);
        QTest::newRow("125000") << D(125000) << qint64(7000);
        QTest::newRow("600000") << D(600000) << qint64(7000);
        QTest::newRow("10 hours") << D(36000000) << qint64(7000);
        // Multiplying this duration by a percentage before dividing or capping would overflow.
        QTest::newRow("INT64_MAX") << D(int64Max) << qint64(7000);
    }
    void budgets()
    {
        QFETCH(std::optional<qint64>, duration);
        QFETCH(qint64, window);
        QCOMPARE(LiveFinalBudget::serverFinalWindowMilliseconds(duration), window);
        // Both limits are fixed distances from the window, so their order holds for any duration:
        // window, then budget, then paste deadline 150 later.
        QCOMPARE(LiveFinalBudget::milliseconds(duration), window + 250);
        QCOMPARE(LiveFinalBudget::pasteDeadlineMilliseconds(duration), window + 400);
    }

    // The rows fit 32 bytes to a millisecond, rounded to the nearest with halves going up: 47
    // bytes is 1.47 and gives 1, 48 is 1.5 and gives 2.
    void streamedDuration_data()
    {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<std::optional<qint64>>("ms");
        using D = std::optional<qint64>;
        QTest::newRow("INT64_MIN") << int64Min << D();
        QTest::newRow("-1") << qint64(-1) << D();
        // Zero bytes gives an absent duration, while a single byte gives a present duration of 0.
        QTest::newRow("0") << qint64(0) << D();
        QTest::newRow("1") << qint64(1) << D(0);
        QTest::newRow("15") << qint64(15) << D(0);
        QTest::newRow("16") << qint64(16) << D(1);
        QTest::newRow("47") << qint64(47) << D(1);
        QTest::newRow("48") << qint64(48) << D(2);
        QTest::newRow("19200") << qint64(19200) << D(600);
        QTest::newRow("179200") << qint64(179200) << D(5600);
        // Adding 16 before dividing by 32 would overflow here, so the rounding has to avoid that
        // sum. The next row leaves 15 over and rounds down.
        QTest::newRow("INT64_MAX") << int64Max << D(int64Max / 32 + 1); // 31 left over rounds up
        QTest::newRow("INT64_MAX - 16") << int64Max - 16 << D(int64Max / 32);
    }
    void streamedDuration()
    {
        QFETCH(qint64, bytes);
        QFETCH(std::optional<qint64>, ms);
        QCOMPARE(LiveFinalBudget::streamedDurationMilliseconds(bytes), ms);
    }

    // A stop budget of zero or less gives no wait. Otherwise the rows fit the largest of three
    // values: the stop budget less 250, the remaining time, and the server window for the streamed
    // duration plus 300.
    void finalWait_data()
    {
        QTest::addColumn<qint64>("stopBudget");
        QTest::addColumn<qint64>("remaining");
        QTest::addColumn<std::optional<qint64>>("streamed");
        QTest::addColumn<qint64>("wait");
        using D = std::optional<qint64>;
        QTest::newRow("budget 0 with time left") << qint64(0) << qint64(5000) << D(5600) << qint64(0);
        QTest::newRow("budget negative") << qint64(-5) << qint64(5000) << D() << qint64(0);
        // The sign has to be checked before 250 is taken off, or the subtraction would overflow.
        QTest::newRow("budget INT64_MIN") << int64Min << int64Max << D(int64Max) << qint64(0);
        QTest::newRow("budget 1, nothing streamed") << qint64(1) << qint64(0) << D() << qint64(1900);
        // The candidates are 1850 - 250 = 1600, 1700 and 1600 + 300 = 1900, so the streamed audio
        // decides.
        QTest::newRow("5 s capture") << qint64(1850) << qint64(1700) << D(5600) << qint64(1900);
        QTest::newRow("stop budget floor") << qint64(7250) << qint64(100) << D(5600) << qint64(7000);
        QTest::newRow("remaining wins") << qint64(1850) << qint64(3000) << D(5600) << qint64(3000);
        // The window is capped at 7000, so the wait is 7300 however long the stream was.
        QTest::newRow("long stream") << qint64(1850) << qint64(0) << D(200000) << qint64(7300);
        QTest::newRow("INT64_MAX everywhere") << int64Max << int64Max << D(int64Max) << int64Max;
        QTest::newRow("INT64_MAX budget, INT64_MIN remaining")
            << int64Max << int64Min << D(int64Min) << qint64(int64Max - 250);
    }
    void finalWait()
    {
        QFETCH(qint64, stopBudget);
        QFETCH(qint64, remaining);
        QFETCH(std::optional<qint64>, streamed);
        QFETCH(qint64, wait);
        QCOMPARE(LiveFinalBudget::finalWaitMilliseconds(stopBudget, remaining, streamed), wait);
    }

    void lateFinalRecovery_data()
    {
        QTest::addColumn<std::optional<LiveLateFinal>>("lateFinal");
        QTest::addColumn<LiveLateFinalPolicy::Recovery>("recovery");
        using R = LiveLateFinalPolicy::Recovery;
        const auto late = [](QString text, bool ai) {
            LiveLateFinal f;
            f.final.text = std::move(text);
            f.final.outcome = ai ? LiveValidatedFinal::Outcome::aiProcessed : LiveValidatedFinal::Outcome::rawFallback;
            return std::optional<LiveLateFinal>(f);
        };
        QTest::newRow("none") << std::optional<LiveLateFinal>() << R::none;
        QTest::newRow("empty text") << late("", true) << R::none;
        // Only a text without characters counts as nothing to recover; a space is kept, and the
        // outcome then decides between verified and unverified.
        QTest::newRow("blank text is text") << late(" ", false) << R::unverifiedText;
        QTest::newRow("verified") << late("Hi.", true) << R::verifiedText;
        QTest::newRow("raw") << late("hi", false) << R::unverifiedText;
    }
    void lateFinalRecovery()
    {
        QFETCH(std::optional<LiveLateFinal>, lateFinal);
        QFETCH(LiveLateFinalPolicy::Recovery, recovery);
        QCOMPARE(LiveLateFinalPolicy::recovery(lateFinal), recovery);
    }
};

QUORVIK_TEST_GUILESS_MAIN(tst_LiveFinalBudget)

} // namespace LiveFinalBudgetTests

#include "tst_LiveFinalBudget.moc"
