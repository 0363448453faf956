#include "Audio/MicCaptureSession.h"
#include "Audio/MicCaptureSignalConditioning.h"
#include "Config/UserDefaults.h"
#include "Dictation/DictationCapture.h"
#include "Linux/Speech/PocketSphinxModelInventory.h"
#include "Linux/Speech/PocketSphinxRecognizer.h"
#include "OnDevice/SystemRecognizer/AppleSpeechDictationCapture.h"
#include "OnDevice/SystemRecognizer/AppleSpeechModelManager.h"
#include "OnDevice/SystemRecognizer/SpeechAudioConverter.h"
#include "support/FakeAudioInput.h"
#include "support/ManualSleep.h"
#include "support/SpokenAudio.h"
#include "support/TestEntry.h"

#include <QCoroTask>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <cmath>
#include <random>

namespace PocketSphinxRecognizerTests {

using namespace quorvik;
using namespace quorvik::test;

namespace {

// Hands out the real decoder's analyses and keeps every result they deliver.
class RecordingRecognizer : public SpeechRecognizer {
public:
    explicit RecordingRecognizer(SpeechRecognizer& real)
        : m_real(real)
    {
    }
    QList<std::pair<QString, bool>> results;

    std::unique_ptr<SpeechAnalyzer> makeAnalyzer(const QString& locale) override
    {
        auto analyzer = m_real.makeAnalyzer(locale);
        QObject::connect(
            analyzer.get(), &SpeechAnalyzer::result, analyzer.get(), [this](const QString& text, bool isFinal) {
                results.append({ text, isFinal });
            });
        return analyzer;
    }
    QStringList finals() const
    {
        QStringList out;
        for (const auto& [text, isFinal] : results)
            if (isFinal)
                out.append(text);
        return out;
    }
    int volatiles() const
    {
        return int(std::count_if(results.begin(), results.end(), [](const auto& r) { return !r.second; }));
    }

private:
    SpeechRecognizer& m_real;
};

// The longest run of `expected` found in order (not necessarily adjacent) in `words`.
qsizetype inOrder(const QStringList& words, const QStringList& expected)
{
    std::vector<std::vector<qsizetype>> lcs(
        size_t(words.size() + 1), std::vector<qsizetype>(size_t(expected.size() + 1)));
    for (qsizetype i = 1; i <= words.size(); ++i)
        for (qsizetype j = 1; j <= expected.size(); ++j)
            lcs[i][j]
                = words[i - 1] == expected[j - 1] ? lcs[i - 1][j - 1] + 1 : std::max(lcs[i - 1][j], lcs[i][j - 1]);
    return lcs[size_t(words.size())][size_t(expected.size())];
}

QByteArray pcm16(const std::vector<float>& samples)
{
    QByteArray out;
    out.reserve(qsizetype(samples.size()) * 2);
    for (const float s : samples) {
        char bytes[2];
        qToLittleEndian<qint16>(SpeechAudioConverter::pcm16Sample(s), bytes);
        out.append(bytes, 2);
    }
    return out;
}

// A microphone's noise floor: white noise of the given level (dBFS, as RMS), the same
// every run.
std::vector<float> noiseFloor(int ms, double dbfs)
{
    std::mt19937 generator(7);
    std::normal_distribution<float> noise(0.0f, float(std::pow(10.0, dbfs / 20.0)));
    std::vector<float> out(size_t(ms) * 16);
    for (float& s : out)
        s = noise(generator);
    return out;
}

PocketSphinxConfig digitGrammar()
{
    PocketSphinxConfig config;
    config.grammarFile = qEnvironmentVariable("QUORVIK_TEST_DATA") + QStringLiteral("/digits.gram");
    return config;
}

} // namespace

class tst_PocketSphinxRecognizer : public QObject {
    Q_OBJECT
    FakeAudioInput input;
    std::unique_ptr<UserDefaults> defaults;
    ManualSleep watchdog; // never elapses: the decoder's pace on a loaded machine is not under test here

    struct Dictation {
        AppleSpeechStopResult result;
        int speechCalls = 0;
        QByteArray delivered; // what the session handed on, as 16-bit samples
    };

    // One capture of `samples` on the real decoder, pushed in 100 ms buffers.
    Dictation dictate(SpeechRecognizer& recognizer, const std::vector<float>& samples)
    {
        Dictation out;
        auto session = std::make_shared<MicCaptureSession>(
            "dictation", input, *defaults, [](std::chrono::milliseconds) -> QCoro::Task<> { co_return; });
        AppleSpeechDictationCapture capture(QStringLiteral("en-US"), recognizer, { watchdog.sleep(), {} });
        OnDeviceDictationCapturing::Callbacks callbacks;
        callbacks.onLevel = [](float) {};
        callbacks.onSpeech = [&out] { ++out.speechCalls; };
        callbacks.onFailure = [] {};
        const auto started = QCoro::waitFor(capture.start(session, std::move(callbacks)));
        if (!started) {
            qWarning("start failed: %s", qPrintable(started.error().description()));
            return out;
        }
        [&] { QTRY_VERIFY(input.lastStream() && input.lastStream()->isRunning()); }();
        for (size_t at = 0; at < samples.size(); at += 1600) {
            std::vector<float> chunk(
                samples.begin() + long(at), samples.begin() + long(std::min(at + 1600, samples.size())));
            input.lastStream()->pushSamples(chunk);
            // The session evens out each buffer's level before handing it on.
            MicCaptureSignalConditioning::apply(chunk);
            out.delivered.append(pcm16(chunk));
        }
        out.result = QCoro::waitFor(capture.finish());
        return out;
    }

private slots:
    void init()
    {
        defaults = UserDefaults::makeTemporary();
        input.setDevices({ FakeAudioInput::makeDevice("mic", "Desk Mic") });
        input.setDefaultID("mic");
        input.setAuthorization(MicrophoneAuthorization::authorized);
    }

    void initTestCase()
    {
#ifndef QUORVIK_HAS_POCKETSPHINX
        QSKIP("built without PocketSphinx");
#endif
        if (!PocketSphinxConfig().isInstalled())
            QSKIP("pocketsphinx-en-us is not installed");
    }

    // The full model on a spoken sentence: words while speaking, then a final.
    void spokenSentence()
    {
        const auto samples = spokenSamples(QStringLiteral("hello, this is a test of the speech recogniser"));
        QVERIFY(samples);
        PocketSphinxRecognizer real;
        RecordingRecognizer recognizer(real);
        const Dictation dictation = dictate(recognizer, *samples);
        QCOMPARE(dictation.speechCalls, 1);
        QVERIFY(recognizer.volatiles() >= 1);
        QVERIFY2(!dictation.result.text.trimmed().isEmpty(), "no final text");
        QVERIFY(dictation.result.receivedFinal);
        QVERIFY(!dictation.result.recognitionFailed);
        QVERIFY(dictation.result.sawWords);
        QCOMPARE(dictation.result.retainedPCM.size(), qsizetype(samples->size()) * 2);
        QCOMPARE(dictation.result.retainedPCM, dictation.delivered);
        QVERIFY(dictation.result.speech.containsSpeech());
        const auto capture
            = DictationCapture::completedAppleSpeech(dictation.result, qint64(4000), DictationProcessingPolicy::raw());
        QVERIFY(capture);
        QVERIFY(capture->audio);
    }

    // The words themselves, under a grammar of digits.
    void digitsUnderAGrammar()
    {
        const auto samples = spokenSamples(QStringLiteral("one two three four five"));
        QVERIFY(samples);
        PocketSphinxRecognizer real(digitGrammar());
        RecordingRecognizer recognizer(real);
        const Dictation dictation = dictate(recognizer, *samples);
        QVERIFY(dictation.result.receivedFinal);
        const QStringList words = dictation.result.text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        const QStringList expected { "one", "two", "three", "four", "five" };
        QVERIFY2(inOrder(words, expected) >= 4, qPrintable(dictation.result.text));
    }

    // A real microphone is never silent: its noise floor (about -70 dBFS) briefly opens
    // the decoder's voice detection before the speaker starts, with nothing recognised.
    // The words after it are still heard, as one final (the digit grammar makes them
    // checkable one by one; restarting after the noise heard this as "four four").
    void wordsAfterTheNoiseFloor()
    {
        const QString sentence = QStringLiteral("four four two one zero nine");
        const auto spoken = spokenSamples(sentence, 0);
        QVERIFY(spoken);
        std::vector<float> samples = noiseFloor(2000, -70.0);
        samples.insert(samples.end(), spoken->begin(), spoken->end());
        const std::vector<float> tail = noiseFloor(1500, -70.0);
        samples.insert(samples.end(), tail.begin(), tail.end());

        PocketSphinxRecognizer real(digitGrammar());
        RecordingRecognizer recognizer(real);
        const Dictation dictation = dictate(recognizer, samples);
        QVERIFY(dictation.result.receivedFinal);
        const QStringList words = dictation.result.text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        QVERIFY2(inOrder(words, sentence.split(QLatin1Char(' '))) >= 4, qPrintable(dictation.result.text));
        QCOMPARE(recognizer.finals().size(), 1);
        const auto capture
            = DictationCapture::completedAppleSpeech(dictation.result, qint64(6000), DictationProcessingPolicy::raw());
        QVERIFY(capture);
        QVERIFY(capture->onDeviceText); // accepted as the on-device text
    }

    // The decoder is loaded by the first capture, not before (the program makes its
    // recogniser at launch, whichever engine is chosen), and stays loaded from one
    // capture to the next; silence says nothing.
    // Readied ahead, the decoder loads on its thread with no analysis asked for, and the
    // first analysis finds it loaded.
    void preparingLoadsTheDecoderAhead()
    {
        PocketSphinxRecognizer real;
        QVERIFY(!real.isLoaded());
        real.prepare();
        QVERIFY(!real.isLoaded()); // on its own thread: the call returns at once
        real.prepare();
        QTRY_VERIFY_WITH_TIMEOUT(real.isLoaded(), 30000);
        RecordingRecognizer recognizer(real);
        const auto samples = spokenSamples(QStringLiteral("one"), 500);
        QVERIFY(samples);
        const Dictation spoken = dictate(recognizer, *samples);
        QVERIFY(spoken.result.receivedFinal);
        QVERIFY(!spoken.result.text.isEmpty());
    }

    void silenceOnALoadedDecoder()
    {
        PocketSphinxRecognizer real;
        RecordingRecognizer recognizer(real);
        const auto samples = spokenSamples(QStringLiteral("one"), 500);
        QVERIFY(samples);
        std::unique_ptr<SpeechAnalyzer> unprepared = real.makeAnalyzer(QStringLiteral("en-US"));
        QCoreApplication::processEvents();
        QVERIFY(!real.isLoaded());
        unprepared.reset();
        (void)dictate(recognizer, *samples);
        QVERIFY(real.isLoaded());
        recognizer.results.clear();
        const Dictation silent = dictate(recognizer, std::vector<float>(32000, 0.0f));
        QCOMPARE(silent.result.text, QString());
        QVERIFY(silent.result.receivedFinal);
        QCOMPARE(silent.speechCalls, 0);
        QVERIFY(!silent.result.speech.containsSpeech());
        QVERIFY(!DictationCapture::completedAppleSpeech(silent.result, qint64(2000), DictationProcessingPolicy::raw()));
    }

    // Without the model files the manager says so and shows how to get them.
    void missingModelFolder()
    {
        QTemporaryDir empty;
        PocketSphinxConfig config;
        config.modelFolder = empty.path();
        PocketSphinxModelInventory inventory(config);
        AppleSpeechModelManager manager(inventory, { [] { return QStringLiteral("en-GB"); }, {} });
        QCoro::waitFor(manager.refresh());
        QCOMPARE(manager.state(), AppleSpeechModelState::notDownloaded());
        QCOMPARE(manager.locale(), std::optional(QStringLiteral("en-US")));
        QVERIFY(!QCoro::waitFor(manager.install()));
        QCOMPARE(manager.state(), AppleSpeechModelState::failed(PocketSphinxModelInventory::notInstalledMessage));
        // With the files: ready.
        PocketSphinxModelInventory installed;
        AppleSpeechModelManager ready(installed, { [] { return QStringLiteral("en"); }, {} });
        QCoro::waitFor(ready.refresh());
        QVERIFY(ready.isReady());
        QVERIFY(QCoro::waitFor(ready.install()));
        // The analysis itself refuses to load from the empty folder.
        PocketSphinxRecognizer recognizer(config);
        const auto loaded = QCoro::waitFor(recognizer.load());
        QVERIFY(!loaded);
        QCOMPARE(loaded.error().kind, SpeechAnalyzerError::Kind::modelUnavailable);
    }
};

QUORVIK_TEST_GUILESS_MAIN(tst_PocketSphinxRecognizer)

} // namespace PocketSphinxRecognizerTests

#include "tst_PocketSphinxRecognizer.moc"
