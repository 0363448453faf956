/*
 * Checks the values IndicatorState derives from its kind and payload, its equality, and the
 * parsing of two stored settings, waveform style and indicator position. Two of the tests are
 * table-driven: a _data function declares typed columns and fills rows, and Qt Test then runs its
 * namesake once per row, where QFETCH reads the columns back. Optional results pass through the
 * table as sentinels, so a row can tell an absent value from an empty or false one.
 */
#include "Indicator/IndicatorState.h"

#include "support/TestEntry.h"

#include <QtTest>

namespace IndicatorStateTests {

using namespace quorvik;
using Kind = IndicatorState::Kind;

// Q_OBJECT declares a meta-object whose code comes from the .moc file, so the include at the end
// must stay and must follow this class.
class tst_IndicatorState : public QObject {
    Q_OBJECT
private slots:
    void derivedProperties_data()
    {
        // Rows fill the columns by position, so each row must stream its values in this order and
        // with these types. Qt Test checks the types only at run time.
        QTest::addColumn<IndicatorState>("state");
        QTest::addColumn<QString>("log");
        QTest::addColumn<bool>("isIdle");
        QTest::addColumn<bool>("isResultCard");
        QTest::addColumn<bool>("isActionPrompt");
        QTest::addColumn<QString>("copyable"); // "-": none
        QTest::addColumn<QString>("resultText");
        QTest::addColumn<int>("aiProcessed"); // -1: none

        // Must equal the text derivedProperties() puts in for an absent optional.
        const QString none = QStringLiteral("-");
        // These kinds carry no payload, so the log is the kind name alone, and only idle answers
        // true to one of the three flags.
        for (Kind kind : { Kind::hidden, Kind::idle, Kind::recording, Kind::askRecording, Kind::askProcessing,
                 Kind::processing, Kind::done, Kind::cleanupFailed }) {
            const QString name = IndicatorState::kindName(kind);
            QTest::newRow(qPrintable(name))
                << IndicatorState::simple(kind) << name << (kind == Kind::idle) << false << false << none << none << -1;
        }
        // The two action prompts also come from simple(), but they expect isActionPrompt to be
        // true and so cannot join the loop.
        QTest::newRow("signInRequired") << IndicatorState::simple(Kind::signInRequired)
                                        << QStringLiteral("signInRequired") << false << false << true << none << none
                                        << -1;
        QTest::newRow("usageLimitReached")
            << IndicatorState::simple(Kind::usageLimitReached) << QStringLiteral("usageLimitReached") << false << false
            << true << none << none << -1;
        // An empty result is still a result: both texts are present but empty, not "-", and the AI
        // flag is 0, meaning present and false.
        QTest::newRow("empty result") << IndicatorState::result(QString(), false)
                                      << QStringLiteral("result(0 chars, aiReframed: false)") << false << true << false
                                      << QString() << QString() << 0;
        // A family emoji of seven code points is one character.
        const QString family = QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466");
        // The log counts what a reader sees as characters: the family, a and b make 3. Counting
        // code points would give 9, and UTF-16 units 13.
        QTest::newRow("emoji result") << IndicatorState::result(family + QStringLiteral("ab"), true)
                                      << QStringLiteral("result(3 chars, aiReframed: true)") << false << true << false
                                      << family + QStringLiteral("ab") << family + QStringLiteral("ab") << 1;
        QTest::newRow("no learned terms") << IndicatorState::learnedTerms({}) << QStringLiteral("learnedTerms(0)")
                                          << false << false << false << none << none << -1;
        VocabularyTerm term;
        // The same term given twice still logs 2, since the log shows the length of the list and
        // does not drop duplicates.
        term.term = QStringLiteral("Quorvik");
        QTest::newRow("two learned terms")
            << IndicatorState::learnedTerms({ term, term }) << QStringLiteral("learnedTerms(2)") << false << false
            << false << none << none << -1;
        // An answer is a result card and can be copied, yet resultText and the AI flag stay
        // absent; among these rows only result() sets them.
        QTest::newRow("answer without sources") << IndicatorState::askAnswer(QStringLiteral("Paris"), {})
                                                << QStringLiteral("askAnswer(5 chars, sources: 0)") << false << true
                                                << false << QStringLiteral("Paris") << none << -1;
        // The second source has an empty first field and is counted all the same.
        QTest::newRow("answer with sources") << IndicatorState::askAnswer(QStringLiteral("Yes"),
            { { QStringLiteral("a"), QUrl(QStringLiteral("https://a.example")) },
                { QString(), QUrl(QStringLiteral("https://b.example")) } })
                                             << QStringLiteral("askAnswer(3 chars, sources: 2)") << false << true
                                             << false << QStringLiteral("Yes") << none << -1;
        // A notice is logged word for word, while results, answers, confirmations and errors are
        // logged by length only.
        QTest::newRow("notice shows its text")
            << IndicatorState::notice(QStringLiteral("Cancelled")) << QStringLiteral("notice(\"Cancelled\")") << false
            << false << false << none << none << -1;
        QTest::newRow("confirmation") << IndicatorState::actionConfirmation(QStringLiteral("Opened ü"))
                                      << QStringLiteral("actionConfirmation(8 chars)") << false << false << false
                                      << none << none << -1;
        // The line break counts as one character: 3 + 1 + 5 = 9.
        QTest::newRow("error") << IndicatorState::error(QStringLiteral("Bad\nthing"))
                               << QStringLiteral("error(9 chars)") << false << false << false << none << none << -1;
    }
    void derivedProperties()
    {
        QFETCH(IndicatorState, state);
        QFETCH(QString, log);
        QFETCH(bool, isIdle);
        QFETCH(bool, isResultCard);
        QFETCH(bool, isActionPrompt);
        QFETCH(QString, copyable);
        QFETCH(QString, resultText);
        QFETCH(int, aiProcessed);

        QCOMPARE(state.logDescription(), log);
        QCOMPARE(state.isIdle(), isIdle);
        QCOMPARE(state.isResultCard(), isResultCard);
        QCOMPARE(state.isActionPrompt(), isActionPrompt);
        // Folds presence and content into one string, so a single QCOMPARE checks both. No row may
        // use "-" as real text, as it would look like an absent value.
        const auto orNone = [](const std::optional<QString>& s) { return s ? *s : QStringLiteral("-"); };
        QCOMPARE(orNone(state.copyableText()), copyable);
        QCOMPARE(orNone(state.resultText()), resultText);
        // Absent becomes -1, false 0 and true 1.
        QCOMPARE(state.resultIsAIProcessed() ? int(*state.resultIsAIProcessed()) : -1, aiProcessed);
    }

    void equality()
    {
        QVERIFY(IndicatorState::result(QStringLiteral("a"), true) == IndicatorState::result(QStringLiteral("a"), true));
        QVERIFY(
            !(IndicatorState::result(QStringLiteral("a"), true) == IndicatorState::result(QStringLiteral("a"), false)));
        // Equal text is not enough: the kind is compared too.
        QVERIFY(!(IndicatorState::notice(QStringLiteral("a")) == IndicatorState::error(QStringLiteral("a"))));
        VocabularyTerm one;
        one.term = QStringLiteral("one");
        VocabularyTerm two;
        two.term = QStringLiteral("two");
        QVERIFY(IndicatorState::learnedTerms({ one, two }) == IndicatorState::learnedTerms({ one, two }));
        // Swapping the terms breaks equality, so the list is compared as a sequence and not as a
        // set.
        QVERIFY(!(IndicatorState::learnedTerms({ one, two }) == IndicatorState::learnedTerms({ two, one })));
        QVERIFY(IndicatorState() == IndicatorState::hidden());
    }

    // Each raw text goes to both parsers, so a row valid for one also shows the other falling back
    // to bars or bottomMiddle.
    void storedSettings_data()
    {
        QTest::addColumn<QString>("raw");
        QTest::addColumn<bool>("present");
        QTest::addColumn<WaveformStyle>("style");
        QTest::addColumn<IndicatorPosition>("position");
        // This row and the next hold the same empty text; only the present flag separates a
        // missing setting from a stored empty one.
        QTest::newRow("missing") << QString() << false << WaveformStyle::bars << IndicatorPosition::bottomMiddle;
        QTest::newRow("empty") << QString() << true << WaveformStyle::bars << IndicatorPosition::bottomMiddle;
        QTest::newRow("wrong case") << QStringLiteral("Bars") << true << WaveformStyle::bars
                                    << IndicatorPosition::bottomMiddle;
        QTest::newRow("spectrum") << QStringLiteral("spectrum") << true << WaveformStyle::spectrum
                                  << IndicatorPosition::bottomMiddle;
        // A match that ignored case would give spectrum here, so this row pins down that case
        // matters.
        QTest::newRow("Spectrum") << QStringLiteral("Spectrum") << true << WaveformStyle::bars
                                  << IndicatorPosition::bottomMiddle;
        QTest::newRow("wave") << QStringLiteral("wave") << true << WaveformStyle::wave
                              << IndicatorPosition::bottomMiddle;
        // A mere prefix of topMiddle does not select it.
        QTest::newRow("top") << QStringLiteral("top") << true << WaveformStyle::bars << IndicatorPosition::bottomMiddle;
        QTest::newRow("topMiddle") << QStringLiteral("topMiddle") << true << WaveformStyle::bars
                                   << IndicatorPosition::topMiddle;
    }
    void storedSettings()
    {
        QFETCH(QString, raw);
        QFETCH(bool, present);
        QFETCH(WaveformStyle, style);
        QFETCH(IndicatorPosition, position);
        // The first branch has to be an explicit optional, because QString and std::nullopt have
        // no common type for the conditional operator.
        const std::optional<QString> stored = present ? std::optional<QString>(raw) : std::nullopt;
        QCOMPARE(waveformStyle(stored), style);
        QCOMPARE(indicatorPosition(stored), position);
        // Round trip: the raw value of the expected setting must parse back to it. This also
        // covers the stored names of bars and bottomMiddle, which the rows reach only as
        // fallbacks.
        QCOMPARE(waveformStyle(rawValue(style)), style);
        QCOMPARE(indicatorPosition(rawValue(position)), position);
    }
};

QUORVIK_TEST_GUILESS_MAIN(tst_IndicatorState)

} // namespace IndicatorStateTests

#include "tst_IndicatorState.moc"
