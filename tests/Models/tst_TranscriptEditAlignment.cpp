/*
 * Checks the cheapest way to turn a raw token list into a cleaned one, and which edits are
 * forbidden whatever they cost. A table row gives both texts, the word lists and flags as short
 * strings; cheapestEdit turns them into the types the aligner takes, and describe folds the
 * outcome into one string to compare. A separate test probes the size limit of the banded mode
 * with long lists.
 */
#include "Models/TranscriptEditAlignment.h"

#include "support/TokenListText.h"

#include <QTest>

using namespace quorvik;
using namespace quorvik::TranscriptEditAlignment;
using test::flags;
using test::words;

namespace {

// A found outcome becomes word edits, a space, then disfluency edits: "0 2" is no word edit and
// two disfluencies. That lets one column hold costs and failures alike.
QString describe(const Outcome& outcome)
{
    switch (outcome.kind) {
    case Outcome::Kind::found:
        return QStringLiteral("%1 %2").arg(outcome.wordEdits).arg(outcome.disfluencyEdits);
    case Outcome::Kind::noAlignment:
        return QStringLiteral("none");
    case Outcome::Kind::tooLarge:
        return QStringLiteral("too large");
    }
    // Reached only by a kind outside the three cases; the empty string matches no expected value,
    // so such a row fails.
    return {};
}

QSet<QString> wordSet(const QString& text)
{
    const QStringList list = words(text);
    // Both iterators must come from the same list, which is why it has a name; two calls of words
    // would give iterators into two different temporaries.
    return {list.begin(), list.end()};
}

// Phrases separated by "|".
QList<QStringList> phrases(const QString& text)
{
    // Empty parts are skipped, so an empty column gives no phrases at all instead of one phrase
    // without words.
    QList<QStringList> out;
    for (const QString& phrase : text.split(u'|', Qt::SkipEmptyParts))
        out << words(phrase);
    return out;
}

// No two tokens are alike, so there is no repetition or restart that could make some of them
// removable.
QStringList distinctTokens(qsizetype count)
{
    QStringList out;
    for (qsizetype k = 0; k < count; ++k)
        out << QStringLiteral("w%1").arg(k);
    return out;
}

} // namespace

class TestTranscriptEditAlignment : public QObject {
    Q_OBJECT

private slots:
    void cheapestEdit_data();
    void cheapestEdit();
    void bandCellCap();
};

void TestTranscriptEditAlignment::cheapestEdit_data()
{
    QTest::addColumn<QString>("raw");
    QTest::addColumn<QString>("cleaned");
    QTest::addColumn<QString>("fillers");
    QTest::addColumn<QString>("guard");
    QTest::addColumn<QString>("mergeTerms");
    QTest::addColumn<QString>("spaceBefore"); // empty: whitespace before every raw token
    QTest::addColumn<QString>("listMarkers");
    QTest::addColumn<bool>("banded");
    QTest::addColumn<int>("budget");
    // "w d" for found, "none" or "too large".
    QTest::addColumn<QString>("expected");

    // Free edits and the narrow drops.
    QTest::newRow("equal") << "we went home" << "we went home" << "" << "" << "" << "" << "" << false << 3 << "0 0";
    QTest::newRow("both empty") << "" << "" << "" << "" << "" << "" << "" << false << 3 << "0 0";
    QTest::newRow("filler phrase") << "um so we went" << "so we went" << "um" << "" << "" << "" << "" << false << 3
                                   << "0 0";
    QTest::newRow("filler alone") << "um" << "" << "um" << "" << "" << "" << "" << false << 3 << "0 0";
    // Dropping the first "the" could also count as a restart at a cost of one; the free reading
    // must win.
    QTest::newRow("repetition beats restart") << "the the cat" << "the cat" << "" << "" << "" << "" << "" << false
                                              << 3 << "0 0";
    QTest::newRow("repeated run of two") << "i think i think so" << "i think so" << "" << "" << "" << "" << ""
                                         << false << 3 << "0 0";
    QTest::newRow("repeated negation collapses") << "no no i agree" << "no i agree" << "" << "" << "" << "" << ""
                                                 << false << 3 << "0 0";
    QTest::newRow("restart of two") << "i went i go home" << "i go home" << "" << "" << "" << "" << "" << false << 3
                                    << "0 2";
    // Four dropped words cost 4 although the budget is 3: outside the banded mode the budget does
    // not cap disfluencies. The next row shows the limit on length, where five words are too many.
    QTest::newRow("restart of four") << "a b c d a x" << "a x" << "" << "" << "" << "" << "" << false << 3 << "0 4";
    QTest::newRow("restart of five is too long") << "a b c d e a x" << "a x" << "" << "" << "" << "" << "" << false
                                                 << 3 << "none";
    QTest::newRow("fragment") << "th the end" << "the end" << "" << "" << "" << "" << "" << false << 3 << "0 1";
    // The "a" is also the beginning of "apple". As a fragment it costs one disfluency, as an
    // article one word edit, and the disfluency counts as cheaper.
    QTest::newRow("fragment beats article drop") << "buy a apple" << "buy apple" << "" << "" << "" << "" << ""
                                                 << false << 3 << "0 1";
    // One flag per cleaned token: "01" marks "pears" as following a list marker, which makes
    // dropping "and" free. The next row clears the flag and finds no alignment.
    QTest::newRow("list and") << "apples and pears" << "apples pears" << "" << "" << "" << "" << "01" << false << 3
                              << "0 0";
    QTest::newRow("and before no list marker") << "apples and pears" << "apples pears" << "" << "" << "" << ""
                                               << "00" << false << 3 << "none";
    // One flag per raw token: "01" says that "lab" has whitespace before it, so the two may join
    // into the listed term.
    QTest::newRow("vocabulary merge") << "quant lab" << "quantlab" << "" << "" << "quantlab" << "01" << "" << false
                                      << 3 << "0 0";
    QTest::newRow("no merge without whitespace") << "quant lab" << "quantlab" << "" << "" << "quantlab" << "00" << ""
                                                 << false << 3 << "none";

    // Word edits.
    QTest::newRow("article drop") << "buy a car" << "buy car" << "" << "" << "" << "" << "" << false << 3 << "1 0";
    // The filler between "buy" and "a" is free and must not hide the kept word before the article.
    QTest::newRow("article drop past a filler") << "buy um a car" << "buy car" << "um" << "" << "" << "" << ""
                                                << false << 3 << "1 0";
    // A substitution plus an article drop would be two word edits, within the budget of 3, yet the
    // drop is not allowed when the word before the article was itself replaced.
    QTest::newRow("article after a substituted word") << "buy a car" << "get car" << "" << "" << "" << "" << ""
                                                      << false << 3 << "none";
    QTest::newRow("substitution") << "deploy kubernetes now" << "deploy containers now" << "" << "" << "" << "" << ""
                                  << false << 3 << "1 0";
    QTest::newRow("insertion into nothing") << "" << "hello" << "" << "" << "" << "" << "" << false << 3 << "1 0";
    QTest::newRow("contraction split") << "it is fine" << "it s fine" << "" << "" << "" << "" << "" << false << 3
                                       << "1 0";

    // What may never happen.
    QTest::newRow("content word dropped") << "i really like it" << "i like it" << "" << "" << "" << "" << "" << false
                                          << 3 << "none";
    QTest::newRow("negation dropped") << "i do not like it" << "i do like it" << "" << "" << "" << "" << "" << false
                                      << 3 << "none";
    QTest::newRow("negation inserted") << "i like it" << "i do not like it" << "" << "" << "" << "" << "" << false
                                       << 3 << "none";
    // Unlike "no no i agree" above, no second "no" remains here, so dropping it would lose the
    // negation.
    QTest::newRow("negation as a restart") << "no i mean yes" << "i mean yes" << "" << "" << "" << "" << "" << false
                                           << 3 << "none";
    // An ordinary word may be replaced for one word edit, but a number may not.
    QTest::newRow("number replaced") << "meet at 5" << "meet at 6" << "" << "" << "" << "" << "" << false << 3
                                     << "none";
    QTest::newRow("number inserted") << "meet at noon" << "meet at 12 noon" << "" << "" << "" << "" << "" << false
                                     << 3 << "none";
    QTest::newRow("filler inserted") << "so we went" << "um so we went" << "um" << "" << "" << "" << "" << false << 3
                                     << "none";
    QTest::newRow("word replaced by a filler") << "so we went" << "um we went" << "um" << "" << "" << "" << ""
                                               << false << 3 << "none";
    // The same sentence as in the substitution row, which costs "1 0"; putting "kubernetes" in the
    // guard set is all that forbids it.
    QTest::newRow("dictionary word replaced") << "deploy kubernetes now" << "deploy containers now" << ""
                                              << "kubernetes" << "" << "" << "" << false << 3 << "none";

    // Banded: only zero-word operations, disfluencies within the budget.
    QTest::newRow("banded equal") << "we went home" << "we went home" << "" << "" << "" << "" << "" << true << 3
                                  << "0 0";
    QTest::newRow("banded filler and repetition") << "um so so we went" << "so we went" << "um" << "" << "" << ""
                                                  << "" << true << 3 << "0 0";
    QTest::newRow("banded restart") << "i went i go home" << "i go home" << "" << "" << "" << "" << "" << true << 3
                                    << "0 2";
    // The same restart as in the row before needs two disfluencies, so a budget of 1 rules it out.
    QTest::newRow("banded restart over budget") << "i went i go home" << "i go home" << "" << "" << "" << "" << ""
                                                << true << 1 << "none";
    QTest::newRow("banded merge") << "quant lab rocks" << "quantlab rocks" << "" << "" << "quantlab" << "" << ""
                                  << true << 3 << "0 0";
    QTest::newRow("banded has no substitution") << "a b" << "a c" << "" << "" << "" << "" << "" << true << 3
                                                << "none";
    QTest::newRow("banded has no insertion") << "" << "hello" << "" << "" << "" << "" << "" << true << 3 << "none";
    QTest::newRow("banded has no article drop") << "buy a car" << "buy car" << "" << "" << "" << "" << "" << true
                                                << 3 << "none";
}

void TestTranscriptEditAlignment::cheapestEdit()
{
    QFETCH(QString, raw);
    QFETCH(QString, cleaned);
    QFETCH(QString, fillers);
    QFETCH(QString, guard);
    QFETCH(QString, mergeTerms);
    QFETCH(QString, spaceBefore);
    QFETCH(QString, listMarkers);
    QFETCH(bool, banded);
    QFETCH(int, budget);
    QFETCH(QString, expected);

    const QStringList rawTokens = words(raw);
    // Every raw token needs a flag, so the default is sized from the token list and not from the
    // text.
    const QList<bool> space = spaceBefore.isEmpty() ? QList<bool>(rawTokens.size(), true) : flags(spaceBefore);
    // Guard words and merge terms have the same type, so swapping them would still compile; the
    // order here has to follow the signature.
    const Outcome outcome = TranscriptEditAlignment::cheapestEdit(rawTokens, words(cleaned), phrases(fillers),
                                                                  wordSet(guard), wordSet(mergeTerms), space, budget,
                                                                  banded, flags(listMarkers));
    QCOMPARE(describe(outcome), expected);
}

void TestTranscriptEditAlignment::bandCellCap()
{
    // 4,000 rows of a band 4,000 wide are 16,000,000 cells: the largest band allowed.
    const QStringList tokens = distinctTokens(3999);
    const QList<bool> space(tokens.size(), true);
    // The cleaned side is always the full token list and the banded mode is always on; a call
    // varies only the raw tokens, the fillers and the budget.
    const auto run = [&](const QStringList& raw, const QList<QStringList>& fillers, qint64 budget) {
        return describe(TranscriptEditAlignment::cheapestEdit(raw, tokens, fillers, {}, {}, space, budget, true, {}));
    };
    QCOMPARE(run(tokens, {}, 3999), QStringLiteral("0 0"));
    // One more unit of budget makes the band 4,001 wide, so 4,000 rows need 16,004,000 cells. The
    // lists are equal, yet the size alone decides the outcome.
    QCOMPARE(run(tokens, {}, 4000), QStringLiteral("too large"));
    // Removable tokens widen the band as well: the same 4,000 rows, one of them a filler.
    QStringList withFiller = tokens.mid(0, 3998);
    // 3,998 words plus the filler are again 3,999 tokens. The raw side now lacks the last word,
    // which the banded mode cannot insert, so without the cap the answer would be "none" and not
    // "too large".
    withFiller.insert(10, QStringLiteral("um"));
    QCOMPARE(run(withFiller, {{QStringLiteral("um")}}, 3999), QStringLiteral("too large"));
}

QTEST_GUILESS_MAIN(TestTranscriptEditAlignment)
#include "tst_TranscriptEditAlignment.moc"
