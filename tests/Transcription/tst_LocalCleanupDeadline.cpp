// The race between one on-device generation and its time limit.
#include "Transcription/LocalCleanupDeadline.h"
#include "support/ManualSleep.h"
#include "support/TestEntry.h"

#include <QCoroSignal>
#include <QTest>

namespace LocalCleanupDeadlineTests {

using namespace quorvik;
using namespace quorvik::test;
using namespace std::chrono_literals;

namespace {

using Outcome = tl::expected<QString, LocalGenerationFailure>;

// An operation that waits until the test ends it; it ends early when cancelled,
// unless told to ignore that.
class ScriptedOperation : public QObject {
    Q_OBJECT
public:
    int started = 0;
    bool ignoresCancellation = false;
    bool sawCancellation = false;
    std::optional<tl::expected<QString, LanguageModelError>> outcome;

    LocalCleanupDeadline::Operation<QString> operation()
    {
        return [this](HttpCancellation stop) -> QCoro::Task<tl::expected<QString, LanguageModelError>> {
            ++started;
            connect(stop.state(), &HttpCancellationState::cancelled, this, [this] {
                sawCancellation = true;
                if (!ignoresCancellation)
                    end(tl::unexpected(LanguageModelError::cancelled()));
            });
            if (!outcome) {
                auto ended = qCoro(this, &ScriptedOperation::ended);
                co_await ended;
            }
            const tl::expected<QString, LanguageModelError> result = *outcome;
            co_return result;
        };
    }
    void end(tl::expected<QString, LanguageModelError> value)
    {
        if (outcome)
            return;
        outcome = std::move(value);
        emit ended();
    }

signals:
    void ended();
};

// Runs the race to its end, counting how often the caller was completed.
struct Race {
    ScriptedOperation op;
    ManualSleep sleep;
    int finishedCalls = 0;
    int completions = 0;
    std::optional<Outcome> outcome;

    void start(qint64 milliseconds, std::optional<Sleep> customSleep = std::nullopt)
    {
        fireAndForget(run(milliseconds, customSleep ? *customSleep : sleep.sleep()));
    }
    QCoro::Task<> run(qint64 milliseconds, Sleep s)
    {
        auto racing = LocalCleanupDeadline::run<QString>(
            milliseconds, op.operation(), [this] { ++finishedCalls; }, s);
        Outcome result = co_await racing;
        ++completions;
        outcome = std::move(result);
    }
};

} // namespace

class tst_LocalCleanupDeadline : public QObject {
    Q_OBJECT
private slots:
    void operationFirstGivesItsValue()
    {
        Race race;
        race.start(650);
        QTRY_COMPARE(race.op.started, 1);
        QCOMPARE(race.sleep.requested, QList { 650ms });
        race.op.end(QStringLiteral("Cleaned."));
        QTRY_COMPARE(race.completions, 1);
        QCOMPARE(*race.outcome, Outcome(QStringLiteral("Cleaned.")));
        QCOMPARE(race.finishedCalls, 1);
        // The timer still sleeps its full time, then finds the race decided.
        emit race.sleep.elapse();
        QTRY_COMPARE(race.sleep.waiting, 0);
        QCoreApplication::processEvents();
        QCOMPARE(race.completions, 1);
        QVERIFY(!race.op.sawCancellation);
    }

    void operationErrorBeforeTheLimitIsPassedOn()
    {
        Race race;
        race.start(650);
        QTRY_COMPARE(race.op.started, 1);
        race.op.end(tl::unexpected(LanguageModelError::failed(QStringLiteral("boom"))));
        QTRY_COMPARE(race.completions, 1);
        QCOMPARE(race.outcome->error(), LocalGenerationFailure { LanguageModelError::failed(QStringLiteral("boom")) });
        QVERIFY(!race.outcome->error().isTimedOut());
    }

    // The caller is released at the limit; the operation is asked to stop, and the
    // finish callback waits until it really has.
    void limitFirstReleasesTheCallerAndCancels()
    {
        Race race;
        race.op.ignoresCancellation = true;
        race.start(650);
        QTRY_COMPARE(race.op.started, 1);
        emit race.sleep.elapse();
        QTRY_COMPARE(race.completions, 1);
        QVERIFY(race.outcome->error().isTimedOut());
        QCOMPARE(race.outcome->error().description(),
            QStringLiteral("On-device formatting exceeded its fast-path deadline"));
        QVERIFY(race.op.sawCancellation);
        QCOMPARE(race.finishedCalls, 0);

        race.op.end(QStringLiteral("too late"));
        QTRY_COMPARE(race.finishedCalls, 1);
        QCOMPARE(race.completions, 1);
        QVERIFY(race.outcome->error().isTimedOut());
    }

    // A limit that has passed before the operation began cancels it unstarted; the
    // finish callback still runs once.
    void limitBeforeTheOperationBegins()
    {
        Race race;
        race.start(0, [](std::chrono::milliseconds) -> QCoro::Task<> { co_return; });
        QTRY_COMPARE(race.completions, 1);
        QVERIFY(race.outcome->error().isTimedOut());
        QTRY_COMPARE(race.finishedCalls, 1);
        QCOMPARE(race.op.started, 0);
    }

    // Outcome and limit in the same turn: exactly one of them completes the caller.
    void outcomeAndLimitTogether()
    {
        Race race;
        race.start(650);
        QTRY_COMPARE(race.op.started, 1);
        race.op.ignoresCancellation = true;
        emit race.sleep.elapse(); // both resume on the next turn
        race.op.end(QStringLiteral("same moment"));
        QTRY_COMPARE(race.finishedCalls, 1);
        QTRY_COMPARE(race.sleep.waiting, 0);
        QCoreApplication::processEvents();
        QCOMPARE(race.completions, 1);
        QVERIFY(*race.outcome == Outcome(QStringLiteral("same moment")) || race.outcome->error().isTimedOut());
    }

    // With the real sleep and no time at all, whoever claims first decides, once.
    void zeroMillisecondsOnTheRealClock()
    {
        Race race;
        race.start(0, continuousSleep());
        QTRY_COMPARE(race.completions, 1);
        if (race.op.started == 1 && !race.op.outcome)
            race.op.end(QStringLiteral("late"));
        QTRY_COMPARE(race.finishedCalls, 1);
        QCOMPARE(race.completions, 1);
    }
};

QUORVIK_TEST_GUILESS_MAIN(tst_LocalCleanupDeadline)

} // namespace LocalCleanupDeadlineTests

#include "tst_LocalCleanupDeadline.moc"
