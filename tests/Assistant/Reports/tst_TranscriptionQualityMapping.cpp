/*
 * Checks with fixed inputs how a transcript, a set of delivery flags or a TranscriptionError is
 * turned into an optional quality report, and how one transcript is selected out of three
 * candidates. An empty optional means there is nothing to report. Slots ending in _data fill the
 * rows, and Qt Test runs the slot of the same base name once for each row. The slots share no
 * state, so their order does not matter.
 */
#include "Assistant/AssistantTranscriptSelector.h"
#include "Assistant/Reports/TranscriptionQualityMapping.h"

#include "support/TestEntry.h"

#include <QTest>

namespace TranscriptionQualityMappingTests {

using namespace quorvik;
using Category = AdminTranscriptionQualityCategory;
using Report = std::optional<TranscriptionQualityReport>;

namespace {

Report reportOf(Category c, const char* reason)
{
    return TranscriptionQualityReport { c, QString::fromLatin1(reason) };
}

// Gives n different words, such as "word0 word1 word2" for 3, so the repeated-word rule cannot
// interfere with the rows about duration.
QString wordsText(int n)
{
    QStringList w;
    for (int i = 0; i < n; ++i)
        w << QStringLiteral("word%1").arg(i);
    return w.join(u' ');
}

} // namespace

class tst_TranscriptionQualityMapping : public QObject {
    Q_OBJECT
private slots:
    void classifyCompleted_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<std::optional<qint64>>("duration");
        QTest::addColumn<Report>("expected");
        // A typed empty optional, because the row operator takes the type from the streamed value
        // and a bare std::nullopt would not match the column.
        const std::optional<qint64> none;
        QTest::newRow("blank") << " \n\t " << none << reportOf(Category::noSpeech, "empty_transcript");
        // The duration rows compare words with time: 4 in 12 s and 10 in 30 s are about 0.33 words
        // per second and get reported, while 12 in 30 s is 0.4 and passes.
        QTest::newRow("4 words in 12 s") << wordsText(4) << std::optional<qint64>(12000)
                                         << reportOf(Category::accuracyIssue, "partial_transcript");
        QTest::newRow("3 words in 7 s") << wordsText(3) << std::optional<qint64>(7000) << Report();
        QTest::newRow("2 words in 7 s") << wordsText(2) << std::optional<qint64>(7000)
                                        << reportOf(Category::accuracyIssue, "partial_transcript");
        // About 0.26 words per second, lower than the reported 2 words in 7 s (0.29), yet no
        // report is expected: the rate alone does not decide for a short recording.
        QTest::newRow("1 word in 3.9 s") << wordsText(1) << std::optional<qint64>(3900) << Report();
        QTest::newRow("10 words in 30 s")
            << wordsText(10) << std::optional<qint64>(30000) << reportOf(Category::accuracyIssue, "partial_transcript");
        QTest::newRow("12 words in 30 s") << wordsText(12) << std::optional<qint64>(30000) << Report();
        QTest::newRow("three equal words") << "go go go" << none << Report();
        // Case is ignored and the run may start mid-sentence: "Go go GO go" counts as four equal
        // words, one more than the row above, which passes.
        QTest::newRow("four equal, mixed case")
            << "then we Go go GO go" << none << reportOf(Category::accuracyIssue, "repeated_words");
        // Punctuation stays part of the word, so "go," differs from "go" and the longest run here
        // is two.
        QTest::newRow("four equal, one with comma") << "go go, go go" << none << Report();
        QTest::newRow("normal") << "This is a perfectly normal sentence." << none << Report();
    }
    void classifyCompleted()
    {
        // QFETCH needs the same names and types as the columns added in the _data slot; a mismatch
        // shows up only when the test runs.
        QFETCH(QString, text);
        QFETCH(std::optional<qint64>, duration);
        QFETCH(Report, expected);
        QCOMPARE(TranscriptionQualityMapping::classifyCompleted(text, duration), expected);
    }

    void deliveryOutcome()
    {
        // Five different words in 2 s raise no report by themselves, so the reports in the next
        // two checks come from the flags.
        const QString perfect = QStringLiteral("A perfectly good sentence here.");
        QCOMPARE(TranscriptionQualityMapping::deliveryOutcome(false, false, false, perfect, 2000),
            reportOf(Category::accuracyIssue, "paste_failed"));
        QCOMPARE(TranscriptionQualityMapping::deliveryOutcome(true, true, false, perfect, 2000),
            reportOf(Category::accuracyIssue, "no_ai_reframe"));
        QCOMPARE(TranscriptionQualityMapping::deliveryOutcome(true, true, true, perfect, 2000), Report());
        // The third flag is false here as in the no_ai_reframe case, but with the second flag also
        // false it is not held against the result, and the empty text decides.
        QCOMPARE(TranscriptionQualityMapping::deliveryOutcome(true, false, false, QString(), std::nullopt),
            reportOf(Category::noSpeech, "empty_transcript"));
    }

    void reportForErrors()
    {
        using E = TranscriptionError;
        QCOMPARE(
            TranscriptionQualityMapping::report(E::network(QStringLiteral("x"))), reportOf(Category::error, "network"));
        // These six errors share the reason "api_failure"; only the network error above keeps a
        // reason of its own.
        for (const E& e : { E::providerFailure({}), E::decodingFailed({}), E::incompleteStream({}),
                 E::cleanupFailed({}), E::unexpectedStatus(500, {}), E::incompleteTranscript() })
            QCOMPARE(TranscriptionQualityMapping::report(e), reportOf(Category::error, "api_failure"));
        // Sign-in problems, a reached usage limit and a cancelled run produce no report at all.
        for (const E& e : { E::notAuthenticated(), E::unauthorized(), E::usageLimitReached(), E::cancelled() })
            QCOMPARE(TranscriptionQualityMapping::report(e), Report());
    }

    void categoryRawValues()
    {
        QCOMPARE(rawValue(Category::accuracyIssue), QStringLiteral("accuracy_issue"));
        QCOMPARE(rawValue(Category::noSpeech), QStringLiteral("no_speech"));
        QCOMPARE(adminTranscriptionQualityCategory(QStringLiteral("error")), std::optional(Category::error));
        // Parsing is case-sensitive: "Error" gives an empty optional and does not fall back to a
        // default category.
        QCOMPARE(adminTranscriptionQualityCategory(QStringLiteral("Error")), std::optional<Category>());
    }

    void transcriptSelector_data()
    {
        QTest::addColumn<std::optional<QString>>("cleaned");
        QTest::addColumn<std::optional<QString>>("raw");
        QTest::addColumn<std::optional<QString>>("onDevice");
        QTest::addColumn<std::optional<QString>>("expected");
        using S = std::optional<QString>;
        // A blank candidate counts as missing, so " \n" and the empty optional are both passed
        // over, and the chosen text comes back trimmed.
        QTest::newRow("falls to on-device") << S(" \n") << S() << S("  what time is it ") << S("what time is it");
        QTest::newRow("cleaned first") << S("a") << S("b") << S("c") << S("a");
        QTest::newRow("raw second") << S() << S(" b ") << S("c") << S("b");
        // When every candidate is blank the result is an empty optional, not an empty string.
        QTest::newRow("nothing") << S() << S("\t") << S(" ") << S();
    }
    void transcriptSelector()
    {
        QFETCH(std::optional<QString>, cleaned);
        QFETCH(std::optional<QString>, raw);
        QFETCH(std::optional<QString>, onDevice);
        QFETCH(std::optional<QString>, expected);
        QCOMPARE(AssistantTranscriptSelector::select(cleaned, raw, onDevice), expected);
    }
};

QUORVIK_TEST_GUILESS_MAIN(tst_TranscriptionQualityMapping)

} // namespace TranscriptionQualityMappingTests

#include "tst_TranscriptionQualityMapping.moc"
