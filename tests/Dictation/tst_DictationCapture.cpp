/*
 * Checks how the stop result of each way of dictating becomes a DictationCapture: live streaming,
 * a batch file, Apple speech and Parakeet. An accepted text is kept under the tag of the engine
 * that produced it; without one the audio is kept for transcription in the cloud, and with neither
 * there is no capture. A failed microphone rules out a capture for the two on-device engines. The
 * larger tests are tables, and their bodies also check that fields belonging to another path stay
 * unset. The helpers at the top build the stop results with fixed marker values that are looked
 * for again in the capture.
 */
#include "Dictation/DictationCapture.h"

#include "support/TestEntry.h"

#include <QTest>

namespace DictationCaptureTests {

using namespace quorvik;

namespace {

// The two policies differ in whether clean-up was requested, which decides if a live result may
// count as AI processed.
const DictationProcessingPolicy cleanupPolicy { true, true, { QStringLiteral("um") }, { QStringLiteral("Quorvik") } };
const DictationProcessingPolicy rawPolicy = DictationProcessingPolicy::raw();

// Fills in what no row varies: a draft, retention switched on, an upload address and key, a debug
// record and 42 ms. They are present with and without a text, so a test can tell whether the
// conversion copied or dropped them.
LiveCaptureResult result(std::optional<QString> text, std::optional<QByteArray> wav,
    std::optional<QByteArray> recording, const DictationProcessingPolicy& policy, bool verified,
    std::shared_ptr<LateFinalWatch> late = {})
{
    LiveServerDebug debug;
    // A marker: the debug record is recognised later by this field.
    debug.speculative = QStringLiteral("s");
    return LiveCaptureResult(std::move(text), std::move(wav), true, QStringLiteral("draft"), std::move(late), {},
        policy, verified, std::move(recording), true, QStringLiteral("https://upload"), QStringLiteral("key"), debug,
        qint64(42));
}

// How a stop result of the system recogniser should come out of the conversion.
enum class AppleOutcome { none, onDevice, cloud };

// Sets the flags independently of each other, so that a row can combine a good text with a failed
// recognition or a failed microphone. The recognition time is fixed at 321 and is expected back as
// localASRMs.
AppleSpeechStopResult appleResult(const QString& text, bool receivedFinal, bool recognitionFailed, bool sawWords,
    const QString& lastHypothesis, bool captureFailed, bool kept, qint64 voicedSamples)
{
    AppleSpeechStopResult r;
    r.text = text;
    r.receivedFinal = receivedFinal;
    r.recognitionFailed = recognitionFailed;
    r.sawWords = sawWords;
    r.lastHypothesis = lastHypothesis;
    if (captureFailed)
        r.captureFailure = MicCaptureError::deviceDisconnected(QStringLiteral("USB"));
    // Three 16-bit little-endian samples: 1, 32767 and -32768. The length is given because a zero
    // byte would otherwise end the literal early.
    if (kept)
        r.retainedPCM = QByteArray("\x01\x00\xff\x7f\x00\x80", 6);
    r.recognitionMs = 321;
    r.speech.voicedSamples = voicedSamples;
    return r;
}

// The WAV of the retained samples: a 44-byte header, the samples, 600 ms of silence.
void verifyWAVOf(const QByteArray& wav, const QByteArray& pcm)
{
    // A failing check returns from this helper alone: the test is marked as failed, but the caller
    // goes on.
    QVERIFY(wav.startsWith("RIFF"));
    QCOMPARE(wav.mid(8, 4), QByteArray("WAVE"));
    // 600 ms at 16 kHz with 2 bytes a sample are 0.6 * 16000 * 2 = 19200 bytes. For the six bytes
    // from appleResult() the whole WAV is 44 + 6 + 19200 = 19250 bytes.
    QCOMPARE(wav.size(), 44 + pcm.size() + 19200);
    QCOMPARE(wav.mid(44, pcm.size()), pcm);
    QCOMPARE(wav.mid(44 + pcm.size()), QByteArray(19200, '\0'));
}

} // namespace

class tst_DictationCapture : public QObject {
    Q_OBJECT
private slots:
    // A final, whatever its text, carries the retention fields and is never a draft.
    void liveTextCapture_data()
    {
        // Text, WAV and recording are optionals because absent and empty are different inputs
        // here.
        QTest::addColumn<std::optional<QString>>("text");
        QTest::addColumn<std::optional<QByteArray>>("wav");
        QTest::addColumn<std::optional<QByteArray>>("recording");
        QTest::addColumn<DictationProcessingPolicy>("policy");
        QTest::addColumn<std::optional<QByteArray>>("expectedRecording");
        QTest::addColumn<bool>("expectedVerified");

        const QByteArray wav("RIFFwav");
        const QByteArray kept("RIFFkept");
        // A separate recording wins over the WAV as the one to retain, while audio stays the WAV.
        QTest::newRow("text, recording kept") << std::optional<QString>(QStringLiteral("Hello.")) << std::optional(wav)
                                              << std::optional(kept) << cleanupPolicy << std::optional(kept) << true;
        QTest::newRow("no recording: the WAV")
            << std::optional<QString>(QStringLiteral("Hello.")) << std::optional(wav) << std::optional<QByteArray>()
            << cleanupPolicy << std::optional(wav) << true;
        // The text alone is enough for a capture; audio and recording are then both absent.
        QTest::newRow("neither") << std::optional<QString>(QStringLiteral("Hello.")) << std::optional<QByteArray>()
                                 << std::optional<QByteArray>() << cleanupPolicy << std::optional<QByteArray>() << true;
        // A text that is present but empty is still a final. The empty WAV is handed on as it is,
        // and it also fills in for the missing recording.
        QTest::newRow("empty text counts")
            << std::optional<QString>(QString()) << std::optional(QByteArray()) << std::optional<QByteArray>()
            << cleanupPolicy << std::optional(QByteArray()) << true;
        // The result says it was processed, but the policy did not ask for clean-up, so the
        // capture must say false.
        QTest::newRow("verified without requested clean-up")
            << std::optional<QString>(QStringLiteral("Hello.")) << std::optional(wav) << std::optional<QByteArray>()
            << rawPolicy << std::optional(wav) << false;
    }
    void liveTextCapture()
    {
        QFETCH(std::optional<QString>, text);
        QFETCH(std::optional<QByteArray>, wav);
        QFETCH(std::optional<QByteArray>, recording);
        QFETCH(DictationProcessingPolicy, policy);
        QFETCH(std::optional<QByteArray>, expectedRecording);
        QFETCH(bool, expectedVerified);

        // Built with the flag set behind the result's own rule, as a result read from
        // elsewhere could be.
        LiveCaptureResult live = result(text, wav, recording, policy, true);
        live.aiProcessed = true;
        const auto capture = DictationCapture::completedLive(live, qint64(2500));
        QVERIFY(capture);
        QCOMPARE(capture->liveText, text);
        QVERIFY(!capture->onDeviceText);
        QVERIFY(capture->providerFinalTranscript);
        // The result did carry a draft. Once there is a final the draft is dropped.
        QVERIFY(!capture->streamDraftText);
        QVERIFY(!capture->lateLiveFinal);
        QCOMPARE(capture->audio, wav);
        QCOMPARE(capture->audioFormat, TranscriptionAudioFormat::wav);
        QCOMPARE(capture->durationMs, qint64(2500));
        QCOMPARE(capture->engine, QStringLiteral("deepgram-live"));
        QCOMPARE(capture->processingPolicy, policy);
        QCOMPARE(capture->aiProcessed, expectedVerified);
        QVERIFY(capture->usedLiveStreaming);
        QCOMPARE(capture->recording, expectedRecording);
        QVERIFY(capture->retainRecording);
        QCOMPARE(capture->recordingUploadUrl, QStringLiteral("https://upload"));
        QCOMPARE(capture->recordingObjectKey, QStringLiteral("key"));
        // This time belongs to recognition on the device, and none took place here.
        QVERIFY(!capture->localASRMs);
        QCOMPARE(capture->serverDebug->speculative, QStringLiteral("s"));
        QCOMPARE(capture->finalAfterFinalizeMs, qint64(42));
    }

    // Without text the recording goes to batch transcription with the draft and the
    // watch, and none of the final's fields, named as the form its bytes are in (the
    // capture's M4A, or the WAV when its encoder failed), so that the pending queue and
    // the request never call one the other.
    void liveWithoutTextKeepsTheRecordingForBatch_data()
    {
        QTest::addColumn<QByteArray>("audio");
        QTest::addColumn<TranscriptionAudioFormat>("format");
        // The literal is split after the 1c escape because the f of ftyp is a hex digit and would
        // be read as part of it. The length of 16 is needed since the bytes begin with zeros. The
        // two rows differ in nothing but these bytes, so the format has to be found from them.
        QTest::newRow("M4A") << QByteArray("\0\0\0\x1c"
                                           "ftypM4A \0\0\0\0",
            16) << TranscriptionAudioFormat::m4a;
        QTest::newRow("WAV") << QByteArray("RIFF\x24\0\0\0WAVEfmt ", 16) << TranscriptionAudioFormat::wav;
    }
    void liveWithoutTextKeepsTheRecordingForBatch()
    {
        QFETCH(QByteArray, audio);
        QFETCH(TranscriptionAudioFormat, format);
        // The separate recording and the verified flag are passed in although there is no text, to
        // show that neither reaches the capture.
        const auto capture
            = DictationCapture::completedLive(result({}, audio, QByteArray("ignored"), cleanupPolicy, true), {});
        QVERIFY(capture);
        QVERIFY(!capture->liveText && !capture->onDeviceText);
        QVERIFY(!capture->providerFinalTranscript);
        // The draft that a final would push aside is kept in this case.
        QCOMPARE(capture->streamDraftText, QStringLiteral("draft"));
        QCOMPARE(capture->audio, audio);
        QCOMPARE(capture->recording, audio);
        QCOMPARE(capture->audioFormat, format);
        QVERIFY(!capture->durationMs);
        QCOMPARE(capture->engine, QStringLiteral("deepgram-live"));
        QCOMPARE(capture->processingPolicy, cleanupPolicy);
        QVERIFY(!capture->aiProcessed && !capture->retainRecording);
        QVERIFY(capture->usedLiveStreaming);
        // The upload address, the key, the debug record and the 42 ms were all set in the result,
        // so finding them unset shows that the conversion left them out.
        QVERIFY(!capture->recordingUploadUrl && !capture->recordingObjectKey && !capture->localASRMs
            && !capture->serverDebug && !capture->finalAfterFinalizeMs);
    }

    void liveWithNothingUsableIsNoCapture_data()
    {
        QTest::addColumn<std::optional<QByteArray>>("wav");
        // Both rows still carry the draft from result(), so a draft alone does not make a capture.
        // An empty WAV counts the same as a missing one.
        QTest::newRow("no WAV") << std::optional<QByteArray>();
        QTest::newRow("empty WAV") << std::optional(QByteArray());
    }
    void liveWithNothingUsableIsNoCapture()
    {
        QFETCH(std::optional<QByteArray>, wav);
        QVERIFY(!DictationCapture::completedLive(result({}, wav, {}, cleanupPolicy, false), qint64(1)));
    }

    void batchFileIsTaggedCloud()
    {
        // The same file serves as audio and as recording. Nothing has been recognised at this
        // point, so the text fields stay unset.
        const QByteArray file("....ftypM4A");
        const auto capture = DictationCapture::completedBatch(file, qint64(1234), cleanupPolicy);
        QCOMPARE(capture.audio, file);
        QCOMPARE(capture.recording, file);
        QCOMPARE(capture.audioFormat, TranscriptionAudioFormat::m4a);
        QCOMPARE(capture.durationMs, qint64(1234));
        QCOMPARE(capture.engine, QStringLiteral("cloud"));
        QCOMPARE(capture.processingPolicy, cleanupPolicy);
        QVERIFY(!capture.liveText && !capture.onDeviceText && !capture.streamDraftText && !capture.lateLiveFinal);
        QVERIFY(!capture.usedLiveStreaming && !capture.aiProcessed && !capture.retainRecording);
    }

    // Every row of the acceptance rule: text on the device, the recording to the cloud,
    // or nothing. The voiced samples decide an empty final that was accepted.
    void appleSpeechConversion_data()
    {
        QTest::addColumn<AppleSpeechStopResult>("result");
        QTest::addColumn<AppleOutcome>("outcome");
        QTest::addColumn<QString>("onDeviceText");

        const QString none;
        // A final is accepted when it has arrived, recognition did not fail, and it has no fewer
        // words than the last hypothesis, here 2 against 2. With a text at hand the voiced count
        // of 0 does not matter.
        QTest::newRow("hello world, a proved final") << appleResult("hello world", true, false, true, "hello world",
            false, true, 0) << AppleOutcome::onDevice << QStringLiteral("hello world");
        // 1 word against 2: part of what was heard is missing from the final, so the recording
        // goes to the cloud.
        QTest::newRow("the final lost a recognised tail")
            << appleResult("hello", true, false, true, "hello world", false, true, 0) << AppleOutcome::cloud << none;
        // The refused text is not used as a last resort: without audio the dictation yields
        // nothing.
        QTest::newRow("a lost tail without audio")
            << appleResult("hello", true, false, true, "hello world", false, false, 0) << AppleOutcome::none << none;
        // The number of words is compared, not their spelling, so case and punctuation do not
        // matter: both sides have 2.
        QTest::newRow("punctuation counts no words") << appleResult("Hello, world!", true, false, true, "hello world",
            false, true, 0) << AppleOutcome::onDevice << QStringLiteral("Hello, world!");
        // 3 words against 2. Just a shortfall speaks against a final, not a surplus.
        QTest::newRow("a longer final than the hypothesis")
            << appleResult("hello big world", true, false, true, "hello world", false, true, 0)
            << AppleOutcome::onDevice << QStringLiteral("hello big world");
        QTest::newRow("no hypothesis skips the word count") << appleResult("hello", true, false, true, "", false, true,
            0) << AppleOutcome::onDevice << QStringLiteral("hello");
        // The words match the hypothesis, yet without a final they are not accepted.
        QTest::newRow("finalisation timed out") << appleResult("hello world", false, false, true, "hello world", false,
            true, 0) << AppleOutcome::cloud << none;
        QTest::newRow("recognition failed") << appleResult("hello world", true, true, true, "hello world", false, true,
            0) << AppleOutcome::cloud << none;
        QTest::newRow("white space normalised")
            << appleResult("  hello \n\t world ", true, false, true, "hello world", false, true, 0)
            << AppleOutcome::onDevice << QStringLiteral("hello world");
        // 2399 samples are one below the limit of 2400, which is 150 ms at 16 kHz (0.15 * 16000).
        // An empty final with so little voice is taken as silence.
        QTest::newRow("silence: no words, nothing voiced")
            << appleResult("", true, false, false, "", false, true, 2399) << AppleOutcome::none << none;
        QTest::newRow("blank final, no words, nothing voiced")
            << appleResult(" \n ", true, false, false, "", false, true, 0) << AppleOutcome::none << none;
        // At 2400 samples speech may have been missed, so the recording is sent to the cloud.
        QTest::newRow("no words although 150 ms were voiced")
            << appleResult("", true, false, false, "", false, true, 2400) << AppleOutcome::cloud << none;
        QTest::newRow("no words, voiced, no audio")
            << appleResult("", true, false, false, "", false, false, 2400) << AppleOutcome::none << none;
        // Recognised words outweigh the voiced count: an empty final after them is not silence,
        // even with 0 voiced samples.
        QTest::newRow("an empty final after recognised words")
            << appleResult("", true, false, true, "", false, true, 0) << AppleOutcome::cloud << none;
        // An accepted text stands on its own. The capture then simply has no audio and no
        // recording.
        QTest::newRow("proved final without audio") << appleResult("hello", true, false, true, "hello", false, false, 0)
                                                    << AppleOutcome::onDevice << QStringLiteral("hello");
        // The microphone failure outranks the rest: neither the accepted text nor the kept audio
        // leads to a capture.
        QTest::newRow("microphone failure with a good text")
            << appleResult("hello world", true, false, true, "hello world", true, true, 9000) << AppleOutcome::none
            << none;
        QTest::newRow("microphone failure of a refused result")
            << appleResult("hello", false, false, true, "hello world", true, true, 9000) << AppleOutcome::none << none;
    }
    void appleSpeechConversion()
    {
        QFETCH(AppleSpeechStopResult, result);
        QFETCH(AppleOutcome, outcome);
        QFETCH(QString, onDeviceText);

        const auto capture = DictationCapture::completedAppleSpeech(result, qint64(4200), cleanupPolicy);
        // The checks further down dereference the capture, so a row without one has to end here.
        if (outcome == AppleOutcome::none) {
            QVERIFY(!capture);
            return;
        }
        QVERIFY(capture);
        if (outcome == AppleOutcome::onDevice) {
            QCOMPARE(capture->onDeviceText, std::optional(onDeviceText));
            QCOMPARE(capture->engine, QStringLiteral("apple-speech"));
        } else {
            QVERIFY(!capture->onDeviceText);
            QCOMPARE(capture->engine, QStringLiteral("cloud"));
        }
        // Kept audio goes along with both outcomes, so a text recognised on the device has its
        // recording too.
        if (result.retainedPCM.isEmpty()) {
            QVERIFY(!capture->audio);
            QVERIFY(!capture->recording);
        } else {
            QVERIFY(capture->audio);
            verifyWAVOf(*capture->audio, result.retainedPCM);
            QCOMPARE(capture->recording, capture->audio);
        }
        QCOMPARE(capture->audioFormat, TranscriptionAudioFormat::wav);
        QCOMPARE(capture->durationMs, qint64(4200));
        QCOMPARE(capture->processingPolicy, cleanupPolicy);
        // The time spent on the device is reported even when its text was refused and the cloud
        // takes over.
        QCOMPARE(capture->localASRMs, qint64(321));
        QVERIFY(!capture->liveText && !capture->streamDraftText && !capture->lateLiveFinal);
        QVERIFY(!capture->providerFinalTranscript && !capture->aiProcessed);
        QVERIFY(!capture->usedLiveStreaming && !capture->retainRecording);
        QVERIFY(!capture->recordingUploadUrl && !capture->recordingObjectKey);
        QVERIFY(!capture->serverDebug && !capture->finalAfterFinalizeMs);
    }

    // Without a finalisation there is no recognition time to report.
    void appleSpeechWithoutRecognitionTime()
    {
        // No final was received, so the text is refused and the kept audio is what makes this a
        // capture. Both times must then be absent, not 0.
        auto result = appleResult("hello", false, false, true, "hello", false, true, 0);
        result.recognitionMs.reset();
        const auto capture = DictationCapture::completedAppleSpeech(result, std::nullopt, cleanupPolicy);
        QVERIFY(capture);
        QVERIFY(!capture->localASRMs);
        QVERIFY(!capture->durationMs);
    }

    void engineTags()
    {
        // The expected tags are written out as literals, so that a changed constant shows up here.
        QCOMPARE(QString::fromLatin1(DictationCapture::liveEngineTag), QStringLiteral("deepgram-live"));
        QCOMPARE(QString::fromLatin1(DictationCapture::cloudEngineTag), QStringLiteral("cloud"));
        QCOMPARE(QString::fromLatin1(DictationCapture::appleSpeechEngineTag), QStringLiteral("apple-speech"));
        QCOMPARE(QString::fromLatin1(DictationCapture::parakeetEngineTag), QStringLiteral("parakeet"));
    }

    // Every outcome of a Parakeet stop, with the fields that tell the outcomes apart.
    void parakeetOutcomes_data()
    {
        // The kind travels as an int and is cast back in the test. The message is the recognised
        // text for K::text and the error text for K::failed.
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("message");
        QTest::addColumn<qint64>("voicedSamples");
        QTest::addColumn<bool>("micFailed");
        QTest::addColumn<QByteArray>("pcm");
        QTest::addColumn<QString>("expectedEngine"); // empty: no capture
        QTest::addColumn<std::optional<QString>>("expectedText");

        using K = ParakeetTranscription::Kind;
        // 3200 bytes are 1600 samples, or 100 ms at 16 kHz. The voiced count is set separately and
        // need not agree with it.
        const QByteArray pcm = QByteArray(3200, '\x01');
        const auto none = std::optional<QString>();
        const QString parakeet = QStringLiteral("parakeet");
        const QString cloud = QStringLiteral("cloud");
        QTest::newRow("text delivered, spaces folded")
            << int(K::text) << QStringLiteral("  hello    world \n") << qint64(0) << false << pcm << parakeet
            << std::optional(QStringLiteral("hello world"));
        // The no-break space and the wide space at the end count as white space as well: tab and
        // no-break space become a single space, and the last one is cut off.
        QTest::newRow("tabs and no-break spaces fold too")
            << int(K::text) << QStringLiteral("a\t\u00a0b\u2003") << qint64(0) << false << pcm << parakeet
            << std::optional(QStringLiteral("a b"));
        QTest::newRow("text without audio") << int(K::text) << QStringLiteral("hi") << qint64(0) << false
                                            << QByteArray() << parakeet << std::optional(QStringLiteral("hi"));
        // Text, audio and 9000 voiced samples are all there, and the failure still wins.
        QTest::newRow("mic failure beats good text")
            << int(K::text) << QStringLiteral("hi") << qint64(9000) << true << pcm << QString() << none;
        // Folding leaves nothing of this text, so the voiced samples decide: 2399 / 16 is just
        // under 150 ms.
        QTest::newRow("blank text, 149 ms voiced: silence")
            << int(K::text) << QStringLiteral(" \n ") << qint64(2399) << false << pcm << QString() << none;
        // One sample more reaches the limit, and the empty text is then taken as a miss to be
        // tried again in the cloud.
        QTest::newRow("empty text, 150 ms voiced: cloud")
            << int(K::text) << QString() << qint64(2400) << false << pcm << cloud << none;
        QTest::newRow("empty text, voiced, no audio")
            << int(K::text) << QString() << qint64(2400) << false << QByteArray() << QString() << none;
        // The message is an error text here and must not turn up as dictated words, so no
        // on-device text is expected.
        QTest::newRow("failed: cloud") << int(K::failed) << QStringLiteral("boom") << qint64(0) << false << pcm << cloud
                                       << none;
        QTest::newRow("failed without audio")
            << int(K::failed) << QStringLiteral("boom") << qint64(0) << false << QByteArray() << QString() << none;
        // The voiced count does not matter after a failure or a timeout: with 0 voiced samples the
        // audio still goes to the cloud.
        QTest::newRow("timed out: cloud")
            << int(K::timedOut) << QString() << qint64(0) << false << pcm << cloud << none;
        // 9000 voiced samples do not make a capture when there is neither a text nor audio.
        QTest::newRow("skipped after cancel")
            << int(K::skipped) << QString() << qint64(9000) << false << QByteArray() << QString() << none;
        // Audio was kept this time, but the microphone failure rules it out.
        QTest::newRow("skipped after a stop failure")
            << int(K::skipped) << QString() << qint64(0) << true << pcm << QString() << none;
    }
    void parakeetOutcomes()
    {
        QFETCH(int, kind);
        QFETCH(QString, message);
        QFETCH(qint64, voicedSamples);
        QFETCH(bool, micFailed);
        QFETCH(QByteArray, pcm);
        QFETCH(QString, expectedEngine);
        QFETCH(std::optional<QString>, expectedText);

        ParakeetStopResult result;
        result.transcription = { ParakeetTranscription::Kind(kind), message };
        result.speech.voicedSamples = voicedSamples;
        if (micFailed)
            result.captureFailure = MicCaptureError::runtimeFailure(QStringLiteral("gone"));
        result.retainedPCM = pcm;
        // Set for all rows and expected back as localASRMs, whether the text came from the device
        // or the audio goes to the cloud.
        result.recognitionMs = 2210;

        const auto capture = DictationCapture::completedParakeet(result, qint64(5000), cleanupPolicy);
        // An empty engine marks a row that must give no capture; returning keeps the checks below
        // from dereferencing an empty optional.
        if (expectedEngine.isEmpty()) {
            QVERIFY(!capture);
            return;
        }
        QVERIFY(capture);
        QCOMPARE(capture->engine, expectedEngine);
        QCOMPARE(capture->onDeviceText, expectedText);
        if (pcm.isEmpty()) {
            QVERIFY(!capture->audio && !capture->recording);
        } else {
            // 44 bytes of header, the samples, 600 ms of silence at 16 kHz 16-bit.
            QVERIFY(capture->audio);
            // For the 3200 bytes used in the rows this is 44 + 3200 + 19200 = 22444.
            QCOMPARE(capture->audio->size(), 44 + pcm.size() + 19200);
            QVERIFY(capture->audio->startsWith("RIFF"));
            QCOMPARE(capture->audio->mid(44, pcm.size()), pcm);
            QCOMPARE(capture->recording, capture->audio);
        }
        QCOMPARE(capture->audioFormat, TranscriptionAudioFormat::wav);
        QCOMPARE(capture->durationMs, qint64(5000));
        QCOMPARE(capture->localASRMs, qint64(2210));
        QCOMPARE(capture->processingPolicy, cleanupPolicy);
        QVERIFY(!capture->liveText && !capture->streamDraftText && !capture->lateLiveFinal);
        QVERIFY(!capture->providerFinalTranscript && !capture->aiProcessed);
        QVERIFY(!capture->usedLiveStreaming && !capture->retainRecording);
        QVERIFY(!capture->recordingUploadUrl && !capture->recordingObjectKey && !capture->serverDebug
            && !capture->finalAfterFinalizeMs);
    }
};

QUORVIK_TEST_GUILESS_MAIN(tst_DictationCapture)

} // namespace DictationCaptureTests

#include "tst_DictationCapture.moc"
