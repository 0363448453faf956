/*
 * Takes a dictation from microphone samples to the result at its stop, and on to the capture made
 * from that result. FakeAudioInput feeds a real MicCaptureSession, ParakeetDictationCapture
 * gathers its buffers, and finish() has them transcribed on FakeParakeetRuntime.
 * DictationCapture::completedParakeet then gives a capture with on-device text, one with audio for
 * the cloud, or none. A test scripts the runtime first, then calls makeCapture(), start(), push()
 * and finish() in that order.
 */
#include "Audio/MicCaptureSession.h"
#include "Config/UserDefaults.h"
#include "Dictation/DictationCapture.h"
#include "OnDevice/Parakeet/ParakeetAudioAccumulator.h"
#include "OnDevice/Parakeet/ParakeetDictationCapture.h"
#include "support/FakeAudioInput.h"
#include "support/FakeParakeetRuntime.h"
#include "support/LogCapture.h"
#include "support/TestEntry.h"

#include <QCoroTask>
#include <QTest>

#include <limits>

namespace ParakeetDictationCaptureTests {

using namespace quorvik;
using namespace quorvik::test;
using namespace std::chrono_literals;
using TKind = ParakeetTranscription::Kind;

namespace {

// Alternating the sign keeps every magnitude equal to the amplitude, so the RMS level does not
// depend on the length: 0.1 gives 20 * log10(0.1) = -20 dBFS.
std::vector<float> tone(int samples, float amplitude)
{
    std::vector<float> s(static_cast<size_t>(samples));
    for (int i = 0; i < samples; ++i)
        s[size_t(i)] = i % 2 ? -amplitude : amplitude;
    return s;
}

// Makes a mono buffer. An empty vector still adds one channel with zero frames, which is a
// different case from an AudioPCMBuffer without channels.
AudioPCMBuffer buffer(std::vector<float> samples)
{
    AudioPCMBuffer b;
    b.channels.push_back(std::move(samples));
    return b;
}

} // namespace

class tst_ParakeetDictationCapture : public QObject {
    Q_OBJECT

    FakeAudioInput m_input;
    // Members are destroyed in reverse order, so the capture goes before the session, and the
    // session before the defaults and the input it was built with.
    std::unique_ptr<UserDefaults> m_defaults;
    std::shared_ptr<MicCaptureSession> m_session;
    FakeParakeetRuntime m_runtime;
    ManualDeadlineTimer m_timer;
    std::shared_ptr<ParakeetDictationCapture> m_capture;
    QList<float> m_levels;
    int m_failures = 0;
    int m_speech = 0;

    // Dereferences the load's result unchecked, so the runtime's script must let the load succeed.
    // With manualTimer the budget ends only when a test calls m_timer.fire().
    void makeCapture(bool manualTimer = false)
    {
        auto recognizer = m_runtime.load(ParakeetModelFiles::in(QStringLiteral("/m")));
        auto transcriber = std::make_shared<ParakeetTranscriber>(*recognizer);
        ParakeetDictationCapture::Options options;
        if (manualTimer)
            options.deadlineTimer = m_timer.timer();
        m_capture = std::make_shared<ParakeetDictationCapture>(transcriber, options);
    }
    // The order is level, speech, failure. Each callback captures this and records into the
    // members that init() resets.
    OnDeviceDictationCapturing::Callbacks callbacks()
    {
        return { [this](float level) { m_levels.append(level); }, [this] { ++m_speech; }, [this] { ++m_failures; } };
    }
    // True only once the stream is running, which push() relies on because it dereferences
    // lastStream() unchecked. A failed start returns at once without the wait.
    bool start()
    {
        const auto started = QCoro::waitFor(m_capture->start(m_session, callbacks()));
        return started.has_value()
            && QTest::qWaitFor([&] { return m_input.lastStream() && m_input.lastStream()->isRunning(); });
    }
    // The default of 160 samples is 10 ms at 16 kHz, so 100 buffers make 16,000 samples, the 1000
    // ms that the log line reports.
    void push(int buffers, float amplitude, int samples = 160)
    {
        const auto s = tone(samples, amplitude);
        for (int i = 0; i < buffers; ++i)
            m_input.lastStream()->pushSamples(s);
    }
    ParakeetStopResult finish() { return QCoro::waitFor(m_capture->finish()); }

private slots:
    // The input and the runtime live as long as the test object, so a failure, an unplugged device
    // or a script left by one test has to be undone here for the next.
    void init()
    {
        m_defaults = UserDefaults::makeTemporary();
        m_input.setDevices({ FakeAudioInput::makeDevice("mic", "Desk Mic") });
        m_input.setDefaultID("mic");
        m_input.setAuthorization(MicrophoneAuthorization::authorized);
        m_input.setOpenFailure({});
        // The tail passes at once: the buffers already queued still arrive.
        m_session = std::make_shared<MicCaptureSession>(
            "dictation", m_input, *m_defaults, [](std::chrono::milliseconds) -> QCoro::Task<> { co_return; });
        m_runtime.setScript({});
        m_timer = {};
        m_levels.clear();
        m_failures = m_speech = 0;
    }
    void cleanup()
    {
        m_capture.reset();
        // Stopped explicitly, because releasing this shared pointer ends the session only if
        // nobody else holds it. The capture is already gone by then.
        m_session->stop();
        m_session.reset();
    }

    // Both signs scale by 32767, so -1 gives -32767 and -32768 does not occur. Half scale is
    // 16383.5 and loses its fraction. Values out of range, infinity included, are held to the
    // limits; not a number needs its own answer, since converting it to an integer is undefined in
    // C++.
    void pcm16_data()
    {
        QTest::addColumn<float>("sample");
        QTest::addColumn<int>("value");
        QTest::newRow("full scale") << 1.0f << 32767;
        QTest::newRow("negative full scale") << -1.0f << -32767;
        QTest::newRow("half: truncated") << 0.5f << 16383;
        QTest::newRow("above the range") << 2.5f << 32767;
        QTest::newRow("below the range") << -7.0f << -32767;
        QTest::newRow("not a number") << std::numeric_limits<float>::quiet_NaN() << 0;
        QTest::newRow("infinity") << std::numeric_limits<float>::infinity() << 32767;
    }
    void pcm16()
    {
        QFETCH(float, sample);
        QFETCH(int, value);
        QCOMPARE(int(ParakeetAudioAccumulator::toPCM16(sample)), value);
    }

    // The first two buffers add nothing; the others add 160 + 160 + 2 = 322 samples, or 644 bytes
    // at two bytes each. The 1.5 sits at index 320 and so at byte 640, where it is held to 32767
    // and stored low byte first as ff 7f, while the float copy keeps 1.5.
    void accumulatorKeepsSamplesAndCountsVoicedOnes()
    {
        ParakeetAudioAccumulator accumulator;
        accumulator.append(AudioPCMBuffer {}); // no float data
        accumulator.append(buffer({})); // no frames
        accumulator.append(buffer(tone(160, 0.1f))); // -20 dBFS: voiced
        accumulator.append(buffer(tone(160, 0.001f))); // -60 dBFS: not
        accumulator.append(buffer({ 1.5f, std::numeric_limits<float>::quiet_NaN() }));
        const auto drained = accumulator.drain();
        QCOMPARE(drained.samples.size(), std::size_t(322));
        QCOMPARE(drained.samples[320], 1.5f); // unchanged for the model
        QCOMPARE(drained.samples[321], 0.0f); // not a number is silence
        QCOMPARE(drained.pcm16.size(), 644);
        QCOMPARE(drained.pcm16.mid(640, 2), QByteArray("\xff\x7f", 2));
        QCOMPARE(drained.speech.voicedSamples, 160); // a buffer holding a not-a-number has no level
        // Draining also closes the accumulator: a buffer that arrives after the stop is dropped
        // instead of waiting for a second drain.
        accumulator.append(buffer(tone(160, 0.1f)));
        QVERIFY(accumulator.drain().samples.empty());
    }

    void speechIsTranscribedAtStop()
    {
        LogCapture log(QStringLiteral("parakeet"));
        // The outer spaces and the run of three are there to be tidied: the capture's text becomes
        // "Hello there", while the log counts the 15 characters the library returned (1 + 5 + 3 +
        // 5 + 1).
        m_runtime.edit([](auto& s) { s.text = QStringLiteral(" Hello   there "); });
        makeCapture();
        QVERIFY(start());
        QCOMPARE(log.lines(), QStringList { QStringLiteral("Parakeet dictation started on 'Desk Mic'") });
        push(100, 0.1f);
        QTRY_VERIFY(!m_levels.isEmpty());
        const auto result = finish();
        QCOMPARE(result.transcription.kind, TKind::text);
        QCOMPARE(result.retainedPCM.size(), 100 * 160 * 2);
        QVERIFY(result.speech.containsSpeech());
        QVERIFY(result.recognitionMs);
        QCOMPARE(m_runtime.sampleCounts().back(), std::size_t(16000));
        QCOMPARE(log.matching(QRegularExpression(QStringLiteral(
                                  "^⏱ Parakeet transcribe: \\d+ ms for 1000 ms of audio \\(15 chars\\)$")))
                     .size(),
            1);
        const auto capture
            = DictationCapture::completedParakeet(result, qint64(1000), DictationProcessingPolicy::raw());
        QVERIFY(capture);
        QCOMPARE(capture->onDeviceText, QStringLiteral("Hello there"));
        // The verdict on speech comes with the stop result, and the speech callback is not used
        // along the way.
        QCOMPARE(m_speech, 0);
    }

    // An empty text with no voiced sample gives no capture at all, so the silent recording does
    // not go to the cloud either. In the time-out test the text is missing too, but the audio is
    // voiced and is passed on.
    void silenceWithEmptyTextGivesNoCapture()
    {
        m_runtime.edit([](auto& s) { s.text = QString(); });
        makeCapture();
        QVERIFY(start());
        push(50, 0.0f);
        const auto result = finish();
        QCOMPARE(result.transcription, ParakeetTranscription::transcribed({}));
        QCOMPARE(result.speech.voicedSamples, 0);
        QVERIFY(!DictationCapture::completedParakeet(result, qint64(500), DictationProcessingPolicy::raw()));
    }

    // 5 s of audio against a library that would take 30 s: the budget of 2.2 s ends it
    // and the recording goes to the cloud.
    void aTimeOutSendsTheRecordingToTheCloud()
    {
        LogCapture log(QStringLiteral("parakeet"));
        m_runtime.edit([](auto& s) { s.delay = 30s; });
        makeCapture(true);
        QVERIFY(start());
        push(500, 0.1f); // 80,000 samples
        // Kept as a task and not waited for yet: the library would sleep for 30 s and the manual
        // timer fires only below, so waiting here would block.
        auto finishing = m_capture->finish();
        // The budget is armed some time after finish() is called, so the test turns the event loop
        // until it is; firing earlier would find no timer.
        QTRY_VERIFY(m_timer.armed.has_value());
        QCOMPARE(*m_timer.armed, std::chrono::microseconds(2200ms));
        m_timer.fire();
        const auto result = QCoro::waitFor(std::move(finishing));
        QCOMPARE(result.transcription, ParakeetTranscription::timedOut());
        QCOMPARE(log.lines(LogSeverity::error),
            QStringList { QStringLiteral("Parakeet transcribe exceeded its 2.2 seconds budget for 5000 ms of audio") });
        const auto capture
            = DictationCapture::completedParakeet(result, qint64(5000), DictationProcessingPolicy::raw());
        QVERIFY(capture && !capture->onDeviceText);
        QCOMPARE(capture->engine, QStringLiteral("cloud"));
        // Two bytes for each of the 80,000 samples, plus 44 and 19,200 bytes beyond the recording
        // itself: 179,244 in all.
        QCOMPARE(capture->audio->size(), 44 + 2 * 80000 + 19200);
        // The result is delivered without waiting for the library, so the cancelled run may be
        // counted only later.
        QTRY_COMPARE(m_runtime.cancelledRuns(), 1);
    }

    // A library error is kept in the result with its message and does not lose the dictation:
    // completedParakeet still gives a capture. The log is matched by pattern because the elapsed
    // time varies.
    void aFailingTranscriptionIsLoggedAndGoesToTheCloud()
    {
        LogCapture log(QStringLiteral("parakeet"));
        m_runtime.edit([](auto& s) { s.error = QStringLiteral("decoder broke"); });
        makeCapture();
        QVERIFY(start());
        push(10, 0.1f);
        const auto result = finish();
        QCOMPARE(result.transcription, ParakeetTranscription::failure(QStringLiteral("decoder broke")));
        QCOMPARE(log.matching(
                        QRegularExpression(QStringLiteral("^Parakeet transcribe failed after \\d+ ms: decoder broke$")))
                     .size(),
            1);
        QVERIFY(DictationCapture::completedParakeet(result, qint64(100), DictationProcessingPolicy::raw()));
    }

    void aStopWithoutAudioTranscribesNothing()
    {
        makeCapture();
        QVERIFY(start());
        // Taken after makeCapture(), so that any run the load itself may add is not mistaken for
        // one started by the stop.
        const std::size_t before = m_runtime.sampleCounts().size();
        const auto result = finish();
        QCOMPARE(result.transcription, ParakeetTranscription::transcribed({}));
        QVERIFY(!result.recognitionMs);
        QVERIFY(result.retainedPCM.isEmpty());
        QCOMPARE(m_runtime.sampleCounts().size(), before);
    }

    // The failure arrives through the callback while recording; finish() then hands it over in
    // captureFailure without calling back again. The 1,600 voiced samples already pushed are not
    // transcribed, and no capture comes of them.
    void aMicrophoneFailureIsReportedOnceAndSkipsTheTranscription()
    {
        LogCapture log(QStringLiteral("parakeet"));
        makeCapture();
        QVERIFY(start());
        push(10, 0.1f);
        m_input.unplug("mic");
        QTRY_COMPARE(m_failures, 1);
        QCOMPARE(log.matching(QStringLiteral("Parakeet microphone failed: ")).size(), 1);
        const std::size_t before = m_runtime.sampleCounts().size();
        const auto result = finish();
        QVERIFY(result.captureFailure);
        QCOMPARE(result.transcription, ParakeetTranscription::skipped());
        QCOMPARE(m_runtime.sampleCounts().size(), before);
        QCOMPARE(m_failures, 1);
        QVERIFY(!DictationCapture::completedParakeet(result, qint64(100), DictationProcessingPolicy::raw()));
    }

    // Calls the capture's own start() and not the helper, because the error's kind is checked. The
    // started line must not be logged, and finish() stays callable after a failed start, answering
    // skipped.
    void aMicrophoneThatDoesNotStartFailsTheStart()
    {
        LogCapture log(QStringLiteral("parakeet"));
        m_input.setOpenFailure("busy");
        makeCapture();
        const auto started = QCoro::waitFor(m_capture->start(m_session, callbacks()));
        QVERIFY(!started);
        QCOMPARE(started.error().kind, OnDeviceEngineError::Kind::engineFailed);
        QVERIFY(log.lines().isEmpty());
        QCOMPARE(finish().transcription, ParakeetTranscription::skipped());
    }

    void cancelDropsTheRecordingAndLaterDeliveries()
    {
        makeCapture();
        QVERIFY(start());
        push(20, 0.1f);
        QTRY_VERIFY(!m_levels.isEmpty());
        QCoro::waitFor(m_capture->cancel());
        // Emptied after the cancel, so that a level found at the end can only have been delivered
        // after it.
        m_levels.clear();
        const auto result = finish();
        QCOMPARE(result.transcription, ParakeetTranscription::skipped());
        QVERIFY(result.retainedPCM.isEmpty());
        // A microphone failure after the cancel must not reach the callbacks. Turning the event
        // loop lets a queued one arrive before the counters are checked.
        m_input.unplug("mic");
        QCoreApplication::processEvents();
        QCOMPARE(m_failures, 0);
        QVERIFY(m_levels.isEmpty());
        QVERIFY(!DictationCapture::completedParakeet(result, qint64(100), DictationProcessingPolicy::raw()));
    }
};

QUORVIK_TEST_GUILESS_MAIN(tst_ParakeetDictationCapture)

} // namespace ParakeetDictationCaptureTests

#include "tst_ParakeetDictationCapture.moc"
