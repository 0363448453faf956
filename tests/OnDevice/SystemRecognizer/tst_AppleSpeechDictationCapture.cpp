/*
 * Runs a whole dictation capture against fakes for the microphone, the recogniser and the
 * watchdog's sleep, with a clock the tests move by hand. Samples pushed into the fake stream
 * travel through the session to the analyzer's input, while the tests inject partial, final or
 * failed results on the other side. A capture is started, then finished or cancelled, and the stop
 * result, the callbacks, the log and the analyzer's trace are compared. Because time stands still
 * unless a test moves it, timeouts are exact and need no real waiting.
 */
#include "OnDevice/SystemRecognizer/AppleSpeechDictationCapture.h"

#include "Audio/MicCaptureSession.h"
#include "Config/UserDefaults.h"
#include "OnDevice/SystemRecognizer/SpeechAudioConverter.h"
#include "support/FakeAudioInput.h"
#include "support/FakeSpeechAnalyzer.h"
#include "support/LogCapture.h"
#include "support/ManualSleep.h"
#include "support/TestEntry.h"

#include <QCoroTask>
#include <QTest>
#include <QtEndian>

namespace AppleSpeechDictationCaptureTests {

using namespace quorvik;
using namespace quorvik::test;
using namespace std::chrono_literals;

namespace {

const QString category = QString::fromLatin1(LogCategory::appleSpeech);

// The sign flips on each sample, so the RMS equals the amplitude exactly and the expected levels
// can be worked out by hand.
std::vector<float> tone(qsizetype frames, float amplitude)
{
    std::vector<float> s(static_cast<size_t>(frames));
    for (qsizetype i = 0; i < frames; ++i)
        s[size_t(i)] = (i % 2 ? -1.0f : 1.0f) * amplitude;
    return s;
}

// Lets a test go on while the start is suspended; out stays empty until the start has ended. The
// coroutine keeps references to capture and out, so both must outlive the returned task.
QCoro::Task<> startInto(AppleSpeechDictationCapture& capture, std::shared_ptr<MicCaptureSession> session,
    std::optional<tl::expected<void, OnDeviceEngineError>>& out)
{
    auto starting = capture.start(std::move(session), {});
    out = co_await starting;
}

// The same for a stop: an empty out means that finish is still waiting.
QCoro::Task<> finishInto(AppleSpeechDictationCapture& capture, std::optional<AppleSpeechStopResult>& out)
{
    auto finishing = capture.finish();
    out = co_await finishing;
}

} // namespace

class tst_AppleSpeechDictationCapture : public QObject {
    Q_OBJECT
    FakeAudioInput input;
    std::unique_ptr<UserDefaults> defaults;
    std::shared_ptr<MicCaptureSession> session;
    // Shared by the tests of this object, so init clears the script a previous test left.
    FakeSpeechRecognizer recognizer;
    ManualSleep watchdog;
    // Read by the capture through a lambda. It is not reset between tests, which is harmless as
    // long as tests compare durations and not absolute times.
    ContinuousInstant now { std::chrono::seconds(10) };
    std::shared_ptr<AppleSpeechDictationCapture> capture;
    QList<float> levels;
    int speechCalls = 0;
    int failureCalls = 0;

    // Valid only once the recogniser has made an analyzer, as last is dereferenced unchecked.
    FakeSpeechAnalyzer& analyzer() { return *recognizer.last(); }
    FakeSpeechAnalyzer::Trace& trace() { return recognizer.lastTrace(); }

    tl::expected<void, OnDeviceEngineError> start()
    {
        OnDeviceDictationCapturing::Callbacks callbacks;
        callbacks.onLevel = [this](float level) { levels.append(level); };
        callbacks.onSpeech = [this] { ++speechCalls; };
        callbacks.onFailure = [this] { ++failureCalls; };
        return QCoro::waitFor(capture->start(session, std::move(callbacks)));
    }
    // For tests that need a live microphone. The stream is waited for because pushing samples or
    // interrupting it makes sense only once it runs. A failed check here returns from this helper,
    // not from the calling test.
    void startRunning()
    {
        QVERIFY(start());
        QTRY_VERIFY(input.lastStream() && input.lastStream()->isRunning());
    }
    AppleSpeechStopResult finish() { return QCoro::waitFor(capture->finish()); }

private slots:
    void init()
    {
        defaults = UserDefaults::makeTemporary();
        input.setDevices({ FakeAudioInput::makeDevice("mic", "Desk Mic") });
        input.setDefaultID("mic");
        input.setAuthorization(MicrophoneAuthorization::authorized);
        input.setOpenFailure({});
        // The session's sleep returns at once, so its own waits take no time in these tests.
        session = std::make_shared<MicCaptureSession>(
            "dictation", input, *defaults, [](std::chrono::milliseconds) -> QCoro::Task<> { co_return; });
        recognizer.script = {};
        // The capture gets the hand-driven sleep and clock here; with them the two-second limit
        // can pass without waiting.
        capture = std::make_shared<AppleSpeechDictationCapture>(QStringLiteral("en-US"), recognizer,
            AppleSpeechDictationCapture::Collaborators { watchdog.sleep(), [this] { return now; } });
        levels.clear();
        speechCalls = 0;
        failureCalls = 0;
        watchdog.requested.clear();
    }
    void cleanup()
    {
        // Runs after tests that have already finished or cancelled too, so cancel has to tolerate
        // being called again. It comes before the session is stopped, while the capture can still
        // use it.
        if (capture)
            QCoro::waitFor(capture->cancel());
        capture.reset();
        session->stop();
        session.reset();
    }

    // Audio reaches the recogniser converted, the level reaches the recorder, and the
    // stop hands back the finals with the 16-bit copy of everything captured.
    void dictationEndToEnd()
    {
        LogCapture log(category);
        startRunning();
        QCOMPARE(trace().locale, QStringLiteral("en-US"));
        QCOMPARE(trace().prepares, 1);
        QCOMPARE(log.lines(), QStringList { "PocketSphinx dictation started (en-US) on 'Desk Mic'" });
        const std::vector<float> samples = tone(1600, 0.25f);
        input.lastStream()->pushSamples(samples);
        QTRY_VERIFY(!levels.isEmpty());
        QCOMPARE(levels.first(), 1.0f); // RMS 0.25 × 12, clamped

        // A partial replaces the one before it; the two are not joined. The final then clears the
        // partial and moves its words to the finalized text.
        analyzer().volatileResult(QStringLiteral("hel"));
        QCOMPARE(capture->volatileText(), QStringLiteral("hel"));
        analyzer().volatileResult(QStringLiteral("hello wor"));
        QCOMPARE(capture->volatileText(), QStringLiteral("hello wor"));
        analyzer().finalResult(QStringLiteral("hello world"));
        QCOMPARE(capture->volatileText(), QString());
        QCOMPARE(capture->finalizedText(), QStringLiteral("hello world"));
        // Two partials and a final all carried words, yet the callback ran once.
        QCOMPARE(speechCalls, 1);

        const AppleSpeechStopResult result = finish();
        QCOMPARE(result.text, QStringLiteral("hello world"));
        QVERIFY(result.receivedFinal);
        QVERIFY(!result.recognitionFailed);
        QVERIFY(result.sawWords);
        QCOMPARE(result.lastHypothesis, QStringLiteral("hello world"));
        QVERIFY(!result.captureFailure);
        // The clock was not moved between the stop and the end of the finalisation, so the time
        // taken is exactly 0. That is still a value, unlike the empty one after a cancel.
        QCOMPARE(result.recognitionMs, qint64(0));
        QCOMPARE(result.speech.voicedSamples, qint64(1600));
        // The copy is the 16-bit form of what the session delivered, which is also what
        // the recogniser read.
        QByteArray heard;
        // The chunks are still queued after the stop, so they can be turned into bytes here and
        // compared with the retained copy.
        for (const SpeechAudioChunk& chunk : trace().input->takeQueued())
            for (const qint16 sample : std::get<std::vector<qint16>>(chunk.samples)) {
                char bytes[2];
                qToLittleEndian<qint16>(sample, bytes);
                heard.append(bytes, 2);
            }
        // 1600 samples at two bytes each.
        QCOMPARE(heard.size(), 3200);
        QCOMPARE(result.retainedPCM, heard);
        QVERIFY(trace().input->isFinished());
        // The watchdog is armed on an ordinary stop too, with 2 s.
        QCOMPARE(watchdog.requested, QList<std::chrono::milliseconds> { 2000ms });
        QTRY_VERIFY(!input.lastStream()->isRunning());
    }

    // Finals are joined with one space unless the text so far already ends in one: "hello " and
    // "world" do not get a second.
    void finalsJoin_data()
    {
        QTest::addColumn<QStringList>("finals");
        QTest::addColumn<QString>("expected");
        QTest::newRow("a space between") << QStringList { "hello", "world" } << "hello world";
        QTest::newRow("no doubled space") << QStringList { "hello ", "world" } << "hello world";
    }
    void finalsJoin()
    {
        QFETCH(QStringList, finals);
        QFETCH(QString, expected);
        startRunning();
        for (const QString& text : finals)
            analyzer().finalResult(text);
        QCOMPARE(finish().text, expected);
    }

    // The partial pending at stop counts for the hypothesis, never for the text; the
    // finalisation's finals join the text.
    void pendingPartialAtStop()
    {
        recognizer.script = [](FakeSpeechAnalyzer& a) { a.finalsAtFinalize = { "and then some." }; };
        startRunning();
        analyzer().finalResult(QStringLiteral("Hello there."));
        analyzer().volatileResult(QStringLiteral("and then"));
        const AppleSpeechStopResult result = finish();
        // The hypothesis is the finals plus the partial as they stood at the stop, so the "some."
        // that arrives during finalisation is missing from it. The text has the final and not the
        // partial, or "and then" would appear twice.
        QCOMPARE(result.lastHypothesis, QStringLiteral("Hello there. and then"));
        QCOMPARE(result.text, QStringLiteral("Hello there. and then some."));
        QVERIFY(result.receivedFinal);
    }

    void onSpeechOnceForTheFirstWords()
    {
        startRunning();
        // Spaces and line breaks do not count as speech. The leading space in " a" does no harm,
        // since one visible character is enough.
        analyzer().volatileResult(QStringLiteral("   "));
        analyzer().volatileResult(QStringLiteral("\n"));
        QCOMPARE(speechCalls, 0);
        analyzer().volatileResult(QStringLiteral(" a"));
        QCOMPARE(speechCalls, 1);
        analyzer().finalResult(QStringLiteral("a b"));
        analyzer().volatileResult(QStringLiteral("c"));
        QCOMPARE(speechCalls, 1);
        QVERIFY(finish().sawWords);
    }

    void blankResultsSawNoWords()
    {
        startRunning();
        analyzer().volatileResult(QStringLiteral("  "));
        const AppleSpeechStopResult result = finish();
        QVERIFY(!result.sawWords);
        // True although the text is empty: it tells that the finalisation completed, not that any
        // words came.
        QVERIFY(result.receivedFinal);
        QCOMPARE(result.text, QString());
    }

    // A finalisation that never ends: the watchdog gives up after 2 s.
    void hungFinalisation()
    {
        recognizer.script = [](FakeSpeechAnalyzer& a) { a.finalize = FakeSpeechAnalyzer::Finalize::hangs; };
        LogCapture log(category);
        startRunning();
        analyzer().finalResult(QStringLiteral("so far"));
        std::optional<AppleSpeechStopResult> result;
        auto finishing = finishInto(*capture, result);
        // By now the finish has armed the watchdog and is stuck in the finalisation, so the time
        // moved next falls within the measured span.
        QTRY_VERIFY(trace().finalizing);
        QCOMPARE(watchdog.requested, QList<std::chrono::milliseconds> { 2000ms });
        // The clock moves before the sleep ends, because the elapsed time is read when the finish
        // gives up. The other way round it would read 0 instead of 2000.
        now += 2000ms;
        emit watchdog.elapse();
        QTRY_VERIFY(result);
        QVERIFY(!result->receivedFinal);
        QVERIFY(capture->finalizeTimedOut());
        QVERIFY(*result->recognitionMs >= 2000);
        // Giving up loses nothing already recognised: the earlier final is returned and the stuck
        // analyzer is cancelled once.
        QCOMPARE(result->text, QStringLiteral("so far"));
        QCOMPARE(trace().cancels, 1);
        QCOMPARE(log.lines(LogSeverity::error), QStringList { "PocketSphinx did not finalize within 2.0 seconds" });
    }

    // A finalisation that completes first leaves the watchdog nothing to do.
    void watchdogAfterAFinishedFinalisation()
    {
        startRunning();
        QVERIFY(finish().receivedFinal);
        LogCapture log(category);
        // Wakes the sleep left over from the completed finish. It must end without raising the
        // timeout flag or logging an error.
        emit watchdog.elapse();
        QTRY_COMPARE(watchdog.waiting, 0);
        QVERIFY(!capture->finalizeTimedOut());
        QVERIFY(log.lines().isEmpty());
    }

    void finalisationFails()
    {
        recognizer.script = [](FakeSpeechAnalyzer& a) { a.finalize = FakeSpeechAnalyzer::Finalize::fails; };
        LogCapture log(category);
        startRunning();
        // The results ended on their own before the stop.
        analyzer().finalResult(QStringLiteral("done"));
        analyzer().finishResults();
        const AppleSpeechStopResult result = finish();
        // A final did arrive, but the finalisation failed, and that decides this flag. The time is
        // still measured.
        QVERIFY(!result.receivedFinal);
        QCOMPARE(result.recognitionMs, qint64(0));
        QCOMPARE(log.lines(LogSeverity::error),
            QStringList { "PocketSphinx finalize failed: Speech recognition failed: decoder stopped" });
    }

    void resultsFail()
    {
        LogCapture log(category);
        startRunning();
        analyzer().finalResult(QStringLiteral("hello"));
        analyzer().failResults();
        const AppleSpeechStopResult result = finish();
        // A broken result stream sets its own flag and also rules out receivedFinal, while the
        // words received before it stay in the text.
        QVERIFY(result.recognitionFailed);
        QVERIFY(!result.receivedFinal);
        QCOMPARE(result.text, QStringLiteral("hello"));
        QCOMPARE(log.lines(LogSeverity::error),
            QStringList { "PocketSphinx results failed: Speech recognition failed: lost the model" });
    }

    // After a cancel nothing counts and nothing is kept.
    void cancelledCapture()
    {
        // The fake delivers a final while it is being cancelled. It must reach neither the text
        // nor the speech callback, so the capture has to stop listening before it cancels the
        // analyzer.
        recognizer.script = [](FakeSpeechAnalyzer& a) { a.finalDuringCancel = QStringLiteral("late words"); };
        startRunning();
        input.lastStream()->pushSamples(tone(160, 0.5f));
        QTRY_VERIFY(!levels.isEmpty());
        QCoro::waitFor(capture->cancel());
        QCOMPARE(trace().cancels, 1);
        QVERIFY(trace().input->isFinished());
        QCOMPARE(capture->finalizedText(), QString());
        QCOMPARE(speechCalls, 0);
        // Finishing after a cancel is allowed. It returns an empty result and does not start a
        // finalisation.
        const AppleSpeechStopResult result = finish();
        QVERIFY(!result.receivedFinal);
        QVERIFY(!result.recognitionMs);
        QVERIFY(result.retainedPCM.isEmpty());
        QCOMPARE(trace().finalizes, 0);
        QTRY_VERIFY(!input.lastStream()->isRunning());
    }

    // A cancel while the finish waits for the finalisation ends both.
    void cancelDuringFinish()
    {
        recognizer.script = [](FakeSpeechAnalyzer& a) { a.finalize = FakeSpeechAnalyzer::Finalize::hangs; };
        startRunning();
        std::optional<AppleSpeechStopResult> result;
        auto finishing = finishInto(*capture, result);
        QTRY_VERIFY(trace().finalizing);
        QCoro::waitFor(capture->cancel());
        // The cancel has to wake the waiting finish; the watchdog has not elapsed and would not do
        // so.
        QTRY_VERIFY(result);
        QVERIFY(!result->receivedFinal);
        QVERIFY(result->retainedPCM.isEmpty());
        emit watchdog.elapse();
        QTRY_COMPARE(watchdog.waiting, 0);
        // The late wake-up finds the finish over and must not turn a cancel into a timeout.
        QVERIFY(!capture->finalizeTimedOut());
    }

    // The microphone fails: reported once, and the stop cancels the analysis.
    void microphoneFailure()
    {
        LogCapture log(category);
        startRunning();
        input.lastStream()->pushSamples(tone(160, 0.5f));
        // The device is removed before the interruption is signalled, and the result then names it
        // as disconnected.
        input.unplug("mic");
        emit input.lastStream()->interrupted();
        QTRY_COMPARE(failureCalls, 1);
        const AppleSpeechStopResult result = finish();
        QCOMPARE(result.captureFailure, MicCaptureError::deviceDisconnected("Desk Mic"));
        QVERIFY(!result.recognitionMs);
        QVERIFY(!result.receivedFinal);
        QCOMPARE(trace().finalizes, 0);
        QCOMPARE(trace().cancels, 1);
        // The stop must not report the failure a second time.
        QCOMPARE(failureCalls, 1);
        QCOMPARE(log.lines(LogSeverity::error).filter("microphone failed").size(), 1);
    }

    void noCompatibleFormat()
    {
        recognizer.script = [](FakeSpeechAnalyzer& a) { a.format.reset(); };
        LogCapture log(category);
        // The fake input is shared by the tests, so the count is compared with its value before
        // the start. An unchanged count shows that the format is checked before the microphone is
        // opened.
        const int opens = input.openCount();
        const auto started = start();
        QVERIFY(!started);
        QCOMPARE(started.error().description(), AppleSpeechDictationCapture::noCompatibleFormatText);
        QCOMPARE(input.openCount(), opens);
        QVERIFY(log.lines().isEmpty());
    }

    void analyzerFailsToStart_data()
    {
        QTest::addColumn<bool>("atPrepare");
        QTest::newRow("prepare") << true;
        QTest::newRow("start") << false;
    }
    // Failures in prepare and in start must look the same from outside: the same text, one log
    // line and one cancel. The microphone is already open by then and has to be stopped again.
    void analyzerFailsToStart()
    {
        QFETCH(bool, atPrepare);
        recognizer.script = [atPrepare](FakeSpeechAnalyzer& a) {
            const auto error = SpeechAnalyzerError::modelUnavailable(QStringLiteral("no en-us folder"));
            if (atPrepare)
                a.prepareError = error;
            else
                a.startError = error;
        };
        LogCapture log(category);
        const auto started = start();
        QVERIFY(!started);
        QCOMPARE(
            started.error().description(), QStringLiteral("The speech model could not be loaded: no en-us folder"));
        QCOMPARE(log.lines(LogSeverity::error),
            QStringList {
                "PocketSphinx analyzer failed to start: The speech model could not be loaded: no en-us folder" });
        QCOMPARE(trace().cancels, 1);
        QTRY_VERIFY(!input.lastStream()->isRunning());
    }

    // The recorder cancels while the analysis is still being prepared: the start fails
    // and leaves nothing running.
    void cancelWhileStarting()
    {
        recognizer.script = [](FakeSpeechAnalyzer& a) { a.holdPrepare = true; };
        LogCapture log(category);
        std::optional<tl::expected<void, OnDeviceEngineError>> started;
        auto starting = startInto(*capture, session, started);
        QTRY_COMPARE(trace().prepares, 1);
        // The cancel arrives while prepare is held. Only after the release can the start continue,
        // notice the cancel and return its error.
        QCoro::waitFor(capture->cancel());
        analyzer().releasePrepare();
        QTRY_VERIFY(started);
        QVERIFY(!*started);
        // The cancel and the failing start both clean up, yet the analyzer is cancelled once.
        // Nothing is logged, since a cancel is not an error.
        QCOMPARE(trace().cancels, 1);
        QVERIFY(log.lines().isEmpty());
        QTRY_VERIFY(!input.lastStream()->isRunning());
    }

    void microphoneFailsToStart()
    {
        input.setOpenFailure(QStringLiteral("busy"));
        const auto started = start();
        QVERIFY(!started);
        // The microphone opens before the analysis is prepared, so a busy device costs no model
        // loading.
        QCOMPARE(trace().prepares, 0);
        QCOMPARE(trace().cancels, 0); // the analysis had not been made part of the capture
    }
};

QUORVIK_TEST_GUILESS_MAIN(tst_AppleSpeechDictationCapture)

} // namespace AppleSpeechDictationCaptureTests

#include "tst_AppleSpeechDictationCapture.moc"
