/*
 * Checks two rules of the value that a finished capture hands back. The constructor marks text as
 * AI-processed only when the policy asked for clean-up and the final proved it, and the empty
 * result carries nothing but its policy.
 */
#include "Live/LiveCaptureResult.h"

#include "support/TestEntry.h"

#include <QTest>

namespace LiveCaptureResultTests {

using namespace quorvik;

class tst_LiveCaptureResult : public QObject {
    Q_OBJECT
private slots:
    void verifiedCleanUpNeedsTheRequest_data()
    {
        QTest::addColumn<bool>("flag");
        QTest::addColumn<bool>("requested");
        QTest::addColumn<bool>("stored");
        QTest::newRow("asked and proved") << true << true << true;
        // Proof without a request must not be stored as a clean-up: the flag is the AND of both
        // inputs.
        QTest::newRow("proved, not asked") << true << false << false;
        QTest::newRow("asked, not proved") << false << true << false;
    }
    void verifiedCleanUpNeedsTheRequest()
    {
        QFETCH(bool, flag);
        QFETCH(bool, requested);
        QFETCH(bool, stored);
        DictationProcessingPolicy policy;
        // The other policy fields keep their defaults, so only the request varies between the
        // rows.
        policy.cleanupRequested = requested;
        const LiveCaptureResult result(QStringLiteral("Hi."), QByteArray("wav"), true, {}, {}, {}, policy, flag,
            QByteArray("wav"), true, QStringLiteral("https://u"), QStringLiteral("k"), {}, qint64(12));
        QCOMPARE(result.aiProcessed, stored);
        QCOMPARE(result.text, QStringLiteral("Hi."));
        QCOMPARE(result.finalAfterFinalizeMs, qint64(12));
    }

    void emptyCarriesOnlyThePolicy()
    {
        const DictationProcessingPolicy policy { true, true, { "um" }, { "v" } };
        const auto result = LiveCaptureResult::empty(policy);
        QCOMPARE(result.processingPolicy, policy);
        // An optional that holds an empty string would count as set here, so the empty result has
        // to leave its fields without a value.
        QVERIFY(!result.text && !result.fallbackAudio && !result.streamDraft && !result.lateFinal
            && !result.captureFailure && !result.recording && !result.recordingUploadUrl && !result.recordingObjectKey
            && !result.serverDebug && !result.finalAfterFinalizeMs);
        QVERIFY(!result.providerFinalTranscript && !result.aiProcessed && !result.retainRecording);
    }
};

QUORVIK_TEST_GUILESS_MAIN(tst_LiveCaptureResult)

} // namespace LiveCaptureResultTests

#include "tst_LiveCaptureResult.moc"
