/*
 * Races a transcription on a pool thread against a time budget and checks which side settles the
 * result. Gate plays the transcription and blocks until a test opens it; ManualDeadlineTimer plays
 * the clock and expires on fire(), so the test picks the winner. Opening the gate before run()
 * lets the answer win, while firing with the gate shut lets the budget win. The last two tests
 * pass no timer and so use the real one.
 */
#include "OnDevice/Parakeet/ParakeetDeadline.h"
#include "support/FakeParakeetRuntime.h"
#include "support/TestEntry.h"

#include <QCoroTask>
#include <QTest>

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace ParakeetDeadlineTests {

using namespace quorvik;
using namespace quorvik::test;
using namespace std::chrono_literals;

namespace {

// An operation that answers only when the test lets it, from its pool thread.
class Gate {
public:
    // Opening before the operation starts works too: the predicate in wait() finds the stored
    // answer and returns without sleeping.
    void open(tl::expected<QString, QString> answer)
    {
        {
            const std::lock_guard lock(m_mutex);
            m_answer = std::move(answer);
        }
        m_changed.notify_all();
    }
    // The lambda holds a bare this, so the Gate must outlive the run. A test in which the budget
    // wins therefore opens the gate and waits for finished() before leaving its scope.
    ParakeetDeadline::Operation operation()
    {
        return [this](const ParakeetCancelFlag& cancel) -> tl::expected<QString, QString> {
            std::unique_lock lock(m_mutex);
            m_changed.wait(lock, [this] { return m_answer.has_value(); });
            // Written before m_finished goes up, so a test that has seen finished() reach 1 reads
            // the final value.
            m_sawCancel = cancel.isCancelled();
            ++m_finished;
            return *m_answer;
        };
    }
    bool sawCancel() const { return m_sawCancel; }
    int finished() const { return m_finished; }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::optional<tl::expected<QString, QString>> m_answer;
    // Atomic because the pool thread writes these while the test thread reads them without taking
    // the mutex.
    std::atomic<bool> m_sawCancel { false };
    std::atomic<int> m_finished { 0 };
};

} // namespace

class tst_ParakeetDeadline : public QObject {
    Q_OBJECT
private slots:
    void theRunsAnswerWithinTheBudget_data()
    {
        QTest::addColumn<bool>("succeeds");
        QTest::addColumn<QString>("payload");
        QTest::addColumn<int>("expectedKind");
        QTest::newRow("text") << true << QStringLiteral("hi") << int(ParakeetTranscription::Kind::text);
        QTest::newRow("empty text is text") << true << QString() << int(ParakeetTranscription::Kind::text);
        QTest::newRow("an early error") << false << QStringLiteral("boom") << int(ParakeetTranscription::Kind::failed);
    }
    void theRunsAnswerWithinTheBudget()
    {
        QFETCH(bool, succeeds);
        QFETCH(QString, payload);
        QFETCH(int, expectedKind);
        ManualDeadlineTimer timer;
        Gate gate;
        gate.open(succeeds ? tl::expected<QString, QString>(payload) : tl::unexpected(payload));
        const auto result = QCoro::waitFor(ParakeetDeadline::run(2200ms, gate.operation(), timer.timer()));
        QCOMPARE(int(result.kind), expectedKind);
        QCOMPARE(result.message, payload);
        QCOMPARE(timer.armed, std::chrono::microseconds(2200ms));
        QVERIFY(timer.disarmed);
        timer.fire(); // a late time-out finds nothing to deliver
    }

    // The timer wins: the caller resumes at once, the run is told to give up, and its
    // late error goes nowhere.
    void theBudgetWinsAndTheLateErrorIsDropped()
    {
        ManualDeadlineTimer timer;
        Gate gate;
        // The timer has to be armed by the time run() hands back its task, since fire() below
        // comes without a turn of the event loop in between.
        auto running = ParakeetDeadline::run(2200ms, gate.operation(), timer.timer());
        bool resumed = false;
        ParakeetTranscription result;
        // The lambda needs a name: a coroutine lambda's captures live in the lambda object, not in
        // the coroutine frame, so a temporary would leave them dangling after the first
        // suspension.
        auto watcher = [&]() -> QCoro::Task<> {
            result = co_await running;
            resumed = true;
        };
        auto watching = watcher();
        QVERIFY(!resumed);
        timer.fire();
        QTRY_VERIFY(resumed);
        QCOMPARE(result, ParakeetTranscription::timedOut());
        // The gate was still shut when the caller resumed, which shows that run() does not wait
        // for the operation once the budget is spent.
        gate.open(tl::unexpected(QStringLiteral("late")));
        QTRY_COMPARE(gate.finished(), 1);
        QVERIFY(gate.sawCancel());
        // Gives a wrongly queued late result its chance to arrive before the second comparison.
        QCoreApplication::processEvents();
        QCOMPARE(result, ParakeetTranscription::timedOut());
    }

    // The real timer against the fake library sleeping 30 s: the budget ends the wait
    // and the library's run is cancelled, so its thread comes back.
    void poolTimerEndsALongRun()
    {
        FakeParakeetRuntime runtime;
        runtime.edit([](auto& s) { s.delay = 30s; });
        auto recognizer = runtime.load(ParakeetModelFiles::in(QStringLiteral("/m")));
        QVERIFY(recognizer);
        auto shared = *recognizer;
        auto operation = [shared](const ParakeetCancelFlag& cancel) {
            return shared->transcribe(std::vector<float>(100), cancel);
        };
        const auto result = QCoro::waitFor(ParakeetDeadline::run(5ms, operation));
        QCOMPARE(result, ParakeetTranscription::timedOut());
        // QTRY_COMPARE waits 5 s by default, far less than the 30 s delay, so the count can reach
        // 1 in time only if the cancel cuts the run short.
        QTRY_COMPARE(runtime.cancelledRuns(), 1);
    }

    // The kind skipped marks a transcription that was not attempted, as after a cancelled capture,
    // so a run that took place must not report it.
    void neverSkipped()
    {
        Gate gate;
        gate.open(QStringLiteral("x"));
        const auto result = QCoro::waitFor(ParakeetDeadline::run(8s, gate.operation()));
        QVERIFY(result.kind != ParakeetTranscription::Kind::skipped);
    }
};

QUORVIK_TEST_GUILESS_MAIN(tst_ParakeetDeadline)

} // namespace ParakeetDeadlineTests

#include "tst_ParakeetDeadline.moc"
