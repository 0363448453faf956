/*
 * Checks how a transcription error becomes a log line and an indicator state, for a dictation and
 * for a question. A data row holds one error with the log line and the two states expected of it,
 * and the test slot runs once per row, asking for the notice with the question flag off and then
 * on. The state may differ between the two uses, but the log line may not.
 */
#include "Pipeline/TranscriptionErrorNotice.h"

#include "support/TestEntry.h"

#include <QTest>

namespace TranscriptionErrorNoticeTests {

using namespace quorvik;

class tst_TranscriptionErrorNotice : public QObject {
    Q_OBJECT

private slots:
    // Qt Test pairs this with table() by the _data suffix. The column names and types here must
    // match the QFETCH calls there, or the row fails at run time.
    void table_data()
    {
        QTest::addColumn<TranscriptionError>("error");
        QTest::addColumn<QString>("log");
        QTest::addColumn<IndicatorState>("dictation");
        QTest::addColumn<IndicatorState>("question");

        // signIn and network are expected for both uses. failed and server belong to dictation
        // only; for a question, ask takes their place.
        const auto signIn = IndicatorState::simple(IndicatorState::Kind::signInRequired);
        const auto failed = IndicatorState::error(QStringLiteral("Transcription failed — please try again"));
        const auto server = IndicatorState::error(QStringLiteral("Server error — nothing was pasted"));
        const auto ask = IndicatorState::error(QStringLiteral("Couldn't transcribe the question"));
        const auto network = IndicatorState::error(QStringLiteral("Network error — try again"));

        QTest::newRow("notAuthenticated") << TranscriptionError::notAuthenticated()
                                          << QStringLiteral("Auth error during transcription") << signIn << signIn;
        QTest::newRow("unauthorized") << TranscriptionError::unauthorized()
                                      << QStringLiteral("Auth error during transcription") << signIn << signIn;
        const auto limit = IndicatorState::simple(IndicatorState::Kind::usageLimitReached);
        QTest::newRow("usageLimitReached")
            << TranscriptionError::usageLimitReached() << QStringLiteral("Usage limit reached during transcription")
            << limit << limit;
        // The error's own message goes into the log line after "Network: ", while the indicator
        // shows a fixed text.
        QTest::newRow("network") << TranscriptionError::network(QStringLiteral("The request timed out."))
                                 << QStringLiteral("Network: The request timed out.") << network << network;
        // Only the code provider_failure may reach the log. Since the whole line is compared, a
        // leaked "secret detail" would fail this row.
        QTest::newRow("providerFailure") << TranscriptionError::providerFailure(QStringLiteral("secret detail"))
                                         << QStringLiteral("Provider failure: provider_failure") << failed << ask;
        QTest::newRow("incompleteStream") << TranscriptionError::incompleteStream(QStringLiteral("x"))
                                          << QStringLiteral("Provider failure: incomplete_stream") << failed << ask;
        // The logged code is ai_reframe_failed, so it can't be derived from the name
        // cleanupFailed.
        QTest::newRow("cleanupFailed") << TranscriptionError::cleanupFailed(QStringLiteral("x"))
                                       << QStringLiteral("Provider failure: ai_reframe_failed") << failed << ask;
        QTest::newRow("decodingFailed") << TranscriptionError::decodingFailed(QStringLiteral("x"))
                                        << QStringLiteral("Server returned unexpected response") << server << ask;
        // Neither the status 503 nor the body shows up in the log line, which is the same as for a
        // decoding failure.
        QTest::newRow("unexpectedStatus") << TranscriptionError::unexpectedStatus(503, QStringLiteral("body"))
                                          << QStringLiteral("Server returned unexpected response") << server << ask;
        QTest::newRow("incompleteTranscript")
            << TranscriptionError::incompleteTranscript()
            << QStringLiteral("AI result failed transcript-integrity validation")
            << IndicatorState::error(QStringLiteral("Incomplete AI result — nothing was pasted")) << ask;
    }
    void table()
    {
        QFETCH(TranscriptionError, error);
        QFETCH(QString, log);
        QFETCH(IndicatorState, dictation);
        QFETCH(IndicatorState, question);
        const auto forDictation = TranscriptionErrorNotice::forError(error, false);
        const auto forQuestion = TranscriptionErrorNotice::forError(error, true);
        // Both notices are held against the one log column, so a log text that depends on the
        // question flag fails here.
        QCOMPARE(forDictation.logLine, log);
        QCOMPARE(forQuestion.logLine, log);
        QCOMPARE(forDictation.state, dictation);
        QCOMPARE(forQuestion.state, question);
    }
};

QUORVIK_TEST_GUILESS_MAIN(tst_TranscriptionErrorNotice)

} // namespace TranscriptionErrorNoticeTests

#include "tst_TranscriptionErrorNotice.moc"
