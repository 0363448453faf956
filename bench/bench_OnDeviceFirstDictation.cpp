// The on-device engine's first dictation against the next ones, through the program's
// own capture (AppleSpeechDictationCapture over PocketSphinxRecognizer): espeak-ng speech
// pushed at the microphone's pace in 100 ms buffers, then the release; press to
// listening and release to text of each. Two fresh recognisers: one left to load its
// decoder on the first capture (the load then sits at the press), one readied ahead
// (`prepare()`, as the program does when the engine is chosen) and idle until the load
// is over, as after a launch (QUORVIK_BENCH_WORDS sets the words). Budget, readied: the
// first dictation's press-to-listening plus release-to-text at most 1.5x the later
// ones' plus 5 ms (both are a few milliseconds once the decoder is loaded).
#include "Audio/MicCaptureSession.h"
#include "Config/UserDefaults.h"
#include "Linux/Speech/PocketSphinxRecognizer.h"
#include "OnDevice/SystemRecognizer/AppleSpeechDictationCapture.h"
#include "support/FakeAudioInput.h"
#include "support/ManualSleep.h"
#include "support/SpokenAudio.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QTest>

#include <cstdio>

using namespace quorvik;
using namespace quorvik::test;

namespace {

struct Bench {
    FakeAudioInput input;
    std::unique_ptr<UserDefaults> defaults = UserDefaults::makeTemporary();
    ManualSleep watchdog;

    Bench()
    {
        input.setDevices({ FakeAudioInput::makeDevice("mic", "Desk Mic") });
        input.setDefaultID("mic");
        input.setAuthorization(MicrophoneAuthorization::authorized);
    }

    struct Times {
        double startMs = -1; // press to the capture listening
        double releaseMs = -1; // release to the text (negative when it failed)
    };

    Times dictate(SpeechRecognizer& recognizer, const std::vector<float>& samples)
    {
        Times times;
        auto session = std::make_shared<MicCaptureSession>(
            "dictation", input, *defaults, [](std::chrono::milliseconds) -> QCoro::Task<> { co_return; });
        AppleSpeechDictationCapture capture(QStringLiteral("en-US"), recognizer, { watchdog.sleep(), {} });
        OnDeviceDictationCapturing::Callbacks callbacks;
        callbacks.onLevel = [](float) {};
        callbacks.onSpeech = [] {};
        callbacks.onFailure = [] {};
        QElapsedTimer press;
        press.start();
        if (!QCoro::waitFor(capture.start(session, std::move(callbacks))))
            return times;
        if (!QTest::qWaitFor([&] { return input.lastStream() && input.lastStream()->isRunning(); }, 5000))
            return times;
        times.startMs = double(press.nsecsElapsed()) / 1e6;
        QElapsedTimer pace;
        pace.start();
        for (size_t at = 0; at < samples.size(); at += 1600) {
            // At the microphone's pace: one buffer each 100 ms.
            QTest::qWait(int(std::max<qint64>(0, qint64(at / 16) - pace.elapsed())));
            input.lastStream()->pushSamples(std::vector<float>(
                samples.begin() + long(at), samples.begin() + long(std::min(at + 1600, samples.size()))));
        }
        QElapsedTimer release;
        release.start();
        const AppleSpeechStopResult result = QCoro::waitFor(capture.finish());
        if (result.receivedFinal && !result.text.isEmpty())
            times.releaseMs = double(release.nsecsElapsed()) / 1e6;
        return times;
    }
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (!PocketSphinxConfig().isInstalled()) {
        std::printf("pocketsphinx-en-us is not installed\n");
        return 2;
    }
    const QString words = qEnvironmentVariable(
        "QUORVIK_BENCH_WORDS", QStringLiteral("please send the report to the team before lunch"));
    const auto speech = spokenSamples(words, 600);
    if (!speech) {
        std::printf("espeak-ng or sox failed\n");
        return 2;
    }
    Bench bench;
    bool within = true;
    for (const bool readied : { false, true }) {
        PocketSphinxRecognizer recognizer;
        QElapsedTimer load;
        load.start();
        if (readied) {
            recognizer.prepare();
            if (!QTest::qWaitFor([&] { return recognizer.isLoaded(); }, 60000)) {
                std::printf("the model did not load\n");
                return 2;
            }
        }
        const double readyMs = double(load.nsecsElapsed()) / 1e6;
        const Bench::Times first = bench.dictate(recognizer, *speech);
        const Bench::Times second = bench.dictate(recognizer, *speech);
        const Bench::Times third = bench.dictate(recognizer, *speech);
        if (first.releaseMs < 0 || second.releaseMs < 0 || third.releaseMs < 0) {
            std::printf("a dictation failed\n");
            return 2;
        }
        const double later = std::min(second.releaseMs, third.releaseMs);
        std::printf("%s: release to text, first %.0f ms, then %.0f and %.0f ms: first %.2fx the later; "
                    "press to listening %.0f, then %.0f and %.0f ms%s\n",
            readied ? "readied ahead" : "loaded by the first capture", first.releaseMs, second.releaseMs,
            third.releaseMs, first.releaseMs / later, first.startMs, second.startMs, third.startMs,
            readied ? qPrintable(QStringLiteral(" (the load ahead took %1 ms)").arg(readyMs, 0, 'f', 0)) : "");
        // The dictation's own path: the wait at the press and the one after the release.
        const double firstPath = first.startMs + first.releaseMs;
        const double laterPath = std::min(second.startMs + second.releaseMs, third.startMs + third.releaseMs);
        std::printf(
            "  press to listening plus release to text: first %.0f ms, later %.0f ms (budget, readied: 1.5x + 5 ms)\n",
            firstPath, laterPath);
        if (readied)
            within = firstPath <= 1.5 * laterPath + 5;
    }
    return within ? 0 : 1;
}
