/*
 * Example transcripts pin down how far a cleaned text may differ from the raw one it came from.
 * The data slots fill rows with a raw text, ignored words, vocabulary and the expected result, and
 * the matching test slots fetch those columns by name and compare. The budget formulas, the
 * expansion of tokens by vocabulary and the vocabulary sets are tested on their own. Above them,
 * measureEdit yields the cost of an edit or nothing at all, and preservesContent turns the same
 * inputs into a yes or no. Tests that need token ids create their own StringInterner, so no ids
 * carry over from one row to the next.
 */
#include "Integrity/TranscriptIntegrity.h"

#include "support/TestEntry.h"
#include "support/TokenListText.h"

#include <QTest>

namespace TranscriptIntegrityTests {

using namespace quorvik;
using namespace quorvik::TranscriptIntegrity;
using test::flagText;
using test::words;

namespace {

// Folds the optional and its five fields into one string, so a single comparison covers a refusal
// as well as a cost and a failure prints the whole result. One word edit on a short text reads "1
// 0 2 3 full".
QString describe(const std::optional<TranscriptEditCost>& cost)
{
    if (!cost)
        return QStringLiteral("none");
    return QStringLiteral("%1 %2 %3 %4 %5")
        .arg(cost->wordEdits)
        .arg(cost->disfluencyEdits)
        .arg(cost->wordBudget)
        .arg(cost->disfluencyBudget)
        .arg(cost->banded ? QStringLiteral("banded") : QStringLiteral("full"));
}

// Distinct plain words without digits (digits would make every token guarded):
// "wa wb ... wba ...", the number's digits written as the letters a to j.
QString numberedWords(int count)
{
    QStringList out;
    for (int k = 0; k < count; ++k) {
        QString word = QStringLiteral("w");
        // Different numbers have different digits, so the words stay distinct: k = 12 gives "wbc"
        // and k = 120 gives "wbca".
        for (QChar digit : QString::number(k))
            word += QChar(u'a' + digit.digitValue());
        out << word;
    }
    return out.join(u' ');
}

QString repeatedWord(const QString& word, int count)
{
    return QStringList(count, word).join(u' ');
}

// The strings of a set of ids, sorted.
QStringList sorted(const StringInterner& strings, const QSet<int>& ids)
{
    QStringList out;
    for (int id : ids)
        out << strings.string(id);
    // QSet iterates in no defined order, so without the sort a comparison with a fixed list could
    // fail at random.
    out.sort();
    return out;
}

// "you know" is a phrase of two tokens, so rows using this list also cover ignored phrases and not
// just single words.
const QStringList kDefaultFillers
    = { QStringLiteral("um"), QStringLiteral("uh"), QStringLiteral("like"), QStringLiteral("you know") };

// The arguments of measureEdit and preservesContent.
void addInputColumns()
{
    // The order here is the order in which rows stream their values, and the names are what QFETCH
    // looks up. Both callers add one more column for the expected result after these five.
    QTest::addColumn<QString>("raw");
    QTest::addColumn<QString>("cleaned");
    QTest::addColumn<QStringList>("ignored");
    QTest::addColumn<QStringList>("vocabulary");
    QTest::addColumn<bool>("corrections");
}

} // namespace

// A slot ending in _data fills the table for the slot of the same name without the suffix, which
// then runs once per row. Renaming one of a pair means renaming the other.
class tst_TranscriptIntegrity : public QObject {
    Q_OBJECT

private slots:
    void budgets_data();
    void budgets();
    void budgetsMatchExactArithmetic();
    void measureEdit_data();
    void measureEdit();
    void tableCaps();
    void expandedTokens_data();
    void expandedTokens();
    void vocabularySets();
    void transcripts_data();
    void transcripts();
};

void tst_TranscriptIntegrity::budgets_data()
{
    QTest::addColumn<int>("rawTokens");
    QTest::addColumn<int>("disfluency");
    QTest::addColumn<int>("correction");

    // Small texts get the floors of 3 disfluency edits and 2 corrections, even with no tokens at
    // all.
    QTest::newRow("none") << 0 << 3 << 2;
    // The 15 percent share is rounded down: 26 tokens give 3.9 and so 3, while 27 give 4.05 and so
    // 4, the first value above the floor.
    QTest::newRow("26") << 26 << 3 << 2;
    QTest::newRow("27") << 27 << 4 << 2;
    QTest::newRow("40") << 40 << 6 << 2;
    // One correction is allowed per 20 tokens, rounded down. 59 tokens still give 2 and 60 give 3.
    QTest::newRow("59") << 59 << 8 << 2;
    QTest::newRow("60") << 60 << 9 << 3;
    QTest::newRow("80") << 80 << 12 << 4;
    QTest::newRow("100") << 100 << 15 << 5;
    // Corrections stop at 5, a limit reached at 100 tokens, while the disfluency share keeps
    // growing: 15 percent of 5000 is 750.
    QTest::newRow("5000") << 5000 << 750 << 5;
}

void tst_TranscriptIntegrity::budgets()
{
    QFETCH(int, rawTokens);
    QFETCH(int, disfluency);
    QFETCH(int, correction);
    QCOMPARE(TranscriptEditCost::disfluencyBudgetFor(rawTokens), disfluency);
    QCOMPARE(TranscriptEditCost::correctionBudgetFor(rawTokens), correction);
}

void tst_TranscriptIntegrity::budgetsMatchExactArithmetic()
{
    // The shares are taken in floating point; rounding must never cost a whole edit.
    for (qint64 n = 0; n <= 2'000'000; n += 7) {
        // The expected value uses integers only and multiplies before dividing, so it is exact.
        // Whole shares are the critical case: for n = 700 the result is 105, and a product a hair
        // below that would be cut to 104. The step of 7 has no factor in common with 100, so the
        // loop still meets all remainders of n modulo 100.
        if (TranscriptEditCost::disfluencyBudgetFor(n) != std::max<qint64>(3, 15 * n / 100))
            QFAIL(qPrintable(QStringLiteral("disfluency budget of %1").arg(n)));
        if (TranscriptEditCost::correctionBudgetFor(n) != std::min<qint64>(std::max<qint64>(2, n / 20), 5))
            QFAIL(qPrintable(QStringLiteral("correction budget of %1").arg(n)));
    }
}

void tst_TranscriptIntegrity::measureEdit_data()
{
    addInputColumns();
    // "wordEdits disfluencyEdits wordBudget disfluencyBudget mode", or "none".
    QTest::addColumn<QString>("expected");

    const QStringList none;
    const QStringList umUh = { QStringLiteral("um"), QStringLiteral("uh") };

    QTest::newRow("both empty") << ""
                                << "" << none << none << true << "0 0 2 3 full";
    // Turning corrections off sets the word budget to 0 but leaves the disfluency budget at its
    // floor of 3.
    QTest::newRow("both empty, no corrections") << ""
                                                << "" << none << none << false << "0 0 0 3 full";
    QTest::newRow("text out of nothing") << ""
                                         << "Hello." << none << none << true << "none";
    // Punctuation alone in the cleaned text costs the same as an empty one, so it does not count
    // as invented content.
    QTest::newRow("punctuation out of nothing") << ""
                                                << "..." << none << none << true << "0 0 2 3 full";
    // Dropped ignored words are not charged as disfluency edits, hence 0 and not 2.
    QTest::newRow("only fillers emptied") << "um, uh"
                                          << "" << umUh << none << true << "0 0 2 3 full";
    QTest::newRow("more than fillers emptied") << "um hello"
                                               << "" << umUh << none << true << "none";
    // Matching "you" first would leave "know" behind as content, and the result would be "none".
    // Taking "you know" first and then "you" uses up the whole text.
    QTest::newRow("longer phrase tried first")
        << "you know you"
        << "" << QStringList { QStringLiteral("you"), QStringLiteral("you know") } << none << true << "0 0 2 3 full";
    QTest::newRow("ignored words are canonical")
        << "Um hello"
        << "Hello." << QStringList { QStringLiteral("..."), QString(), QStringLiteral("Um,") } << none << true
        << "0 0 2 3 full";
    // Here "um" is not an ignored word, and dropping it is refused outright instead of being
    // charged as an edit.
    QTest::newRow("tokenless ignored words never match")
        << "um hello"
        << "hello" << QStringList { QStringLiteral("..."), QString() } << none << true << "none";
    QTest::newRow("contraction is one word edit") << "I think it is fine"
                                                  << "I think it's fine." << none << none << true << "1 0 2 3 full";
    QTest::newRow("spoken numbers replaced") << "one two three"
                                             << "uno dos tres" << none << none << true << "none";
    // Four words are replaced (send, the, big, red) against a budget of 2. The cost is still
    // reported, so "none" means that no cost could be given, while an overspent budget shows up
    // only in isWithinBudget.
    QTest::newRow("outside the word budget")
        << "please send the big red box"
        << "please mail a small blue box" << none << none << true << "4 0 2 3 full";

    // Twenty raw tokens: word budget 2, so up to 22 cleaned tokens are aligned.
    const QString twenty = numberedWords(20);
    QTest::newRow("22 of 20 aligned") << repeatedWord(QStringLiteral("x"), 20)
                                      << repeatedWord(QStringLiteral("x"), 20) + QStringLiteral(" y z") << none << none
                                      << true << "2 0 2 3 full";
    // Three extra tokens exceed the word budget of 2, so the result is "none" and not a cost of 3.
    QTest::newRow("23 of 20 refused") << twenty << twenty + QStringLiteral(" y z q") << none << none << true << "none";
    // With corrections off the word budget is 0, and a single extra token is already too many.
    QTest::newRow("21 of 20 without corrections")
        << twenty << twenty + QStringLiteral(" y") << none << none << false << "none";

    // Vocabulary.
    QTest::newRow("expansion") << "I use chat gpt daily"
                               << "I use ChatGPT daily." << none
                               << QStringList { QStringLiteral("chat gpt -> ChatGPT") } << true << "0 0 2 3 full";
    // Applying "new york -> NY" first would leave "ny city", which does not match "NYC".
    QTest::newRow("longest source first")
        << "new york city"
        << "NYC" << none << QStringList { QStringLiteral("new york -> NY"), QStringLiteral("new york city -> NYC") }
        << true << "0 0 2 3 full";
    // An entry without an arrow names a term. Joining "quant" and "lab" into it costs no word
    // edit.
    QTest::newRow("merge into a term") << "we use quant lab here"
                                       << "We use QuantLab here." << none << QStringList { QStringLiteral("QuantLab") }
                                       << true << "0 0 2 3 full";
    // This row and the next use the same two texts. Listing "Kubernetes" in the vocabulary turns a
    // replacement that costs one word edit into a refusal.
    QTest::newRow("dictionary word may not be replaced")
        << "deploy kubernetes now"
        << "deploy containers now" << none << QStringList { QStringLiteral("Kubernetes") } << true << "none";
    QTest::newRow("any other word may") << "deploy kubernetes now"
                                        << "deploy containers now" << none << none << true << "1 0 2 3 full";
}

void tst_TranscriptIntegrity::measureEdit()
{
    QFETCH(QString, raw);
    QFETCH(QString, cleaned);
    QFETCH(QStringList, ignored);
    QFETCH(QStringList, vocabulary);
    QFETCH(bool, corrections);
    QFETCH(QString, expected);

    const std::optional<TranscriptEditCost> cost
        = TranscriptIntegrity::measureEdit(raw, cleaned, ignored, vocabulary, corrections);
    QCOMPARE(describe(cost), expected);
    // Ties the two entry points together on all rows: the verdict must be true exactly when there
    // is a cost and it lies within budget. For "none" the right side is false before
    // isWithinBudget is reached.
    QCOMPARE(preservesContent(raw, cleaned, ignored, vocabulary, corrections), cost && cost->isWithinBudget());
}

void tst_TranscriptIntegrity::tableCaps()
{
    // 2,000 x 2,000 cells is the largest full table; one more raw token runs banded,
    // where word edits are not checked and so none are allowed.
    const QString tokens1999 = numberedWords(1999);
    // 1,999 tokens on both sides fill the 2,000 x 2,000 table, one row and column more than there
    // are tokens. The disfluency budget is 15 percent of 1,999, that is 299.85, rounded down to
    // 299.
    QCOMPARE(describe(TranscriptIntegrity::measureEdit(tokens1999, tokens1999, {}, {}, true)),
        QStringLiteral("0 0 5 299 full"));

    // The leading filler brings the raw side to 2,000 tokens, which raises the disfluency budget
    // to 300 and tips the table over its limit. The cleaned side is unchanged.
    const QString withFiller = QStringLiteral("um ") + tokens1999;
    QCOMPARE(describe(TranscriptIntegrity::measureEdit(withFiller, tokens1999, { QStringLiteral("um") }, {}, true)),
        QStringLiteral("0 0 0 300 banded"));

    // A word edit that the full table would allow is refused in the band.
    const QString oneChanged = numberedWords(1998) + QStringLiteral(" changed");
    // Only the last word differs, so this is one word edit of the 5 allowed.
    QCOMPARE(describe(TranscriptIntegrity::measureEdit(tokens1999, oneChanged, {}, {}, true)),
        QStringLiteral("1 0 5 299 full"));
    QCOMPARE(describe(TranscriptIntegrity::measureEdit(withFiller, oneChanged, { QStringLiteral("um") }, {}, true)),
        QStringLiteral("none"));

    // Past the band's cell cap even a clean edit is refused: 4,500 raw tokens, 2,900 of
    // them fillers, need a band of 2,900 + 675 + 1 diagonals, 16,095,576 cells.
    const QString words1600 = numberedWords(1600);
    const auto withFillers
        = [&](int fillers) { return repeatedWord(QStringLiteral("um"), fillers) + u' ' + words1600; };
    // The 675 in the band width is the disfluency budget, 15 percent of 4,500. The 3,576 diagonals
    // times 4,501 rows give the cell count above.
    QCOMPARE(
        describe(TranscriptIntegrity::measureEdit(withFillers(2900), words1600, { QStringLiteral("um") }, {}, true)),
        QStringLiteral("none"));
    // With 100 fillers fewer there are 4,400 raw tokens, and the band is 2,800 + 660 + 1 = 3,461
    // diagonals over 4,401 rows, or 15,231,861 cells. That still runs, so the cap lies between the
    // two counts.
    QCOMPARE(
        describe(TranscriptIntegrity::measureEdit(withFillers(2800), words1600, { QStringLiteral("um") }, {}, true)),
        QStringLiteral("0 0 0 660 banded"));
}

void tst_TranscriptIntegrity::expandedTokens_data()
{
    QTest::addColumn<QString>("raw");
    QTest::addColumn<QStringList>("vocabulary");
    QTest::addColumn<QString>("tokens");
    // One digit per expected token, 1 where whitespace comes before it and 0 otherwise. The first
    // token has 0.
    QTest::addColumn<QString>("spaceBefore");

    QTest::newRow("nothing to expand") << "I use it" << QStringList {} << "i use it"
                                       << "011";
    QTest::newRow("two words to one") << "I use chat gpt daily" << QStringList { QStringLiteral("chat gpt -> ChatGPT") }
                                      << "i use chatgpt daily"
                                      << "0111";
    QTest::newRow("trigger matched in lower case")
        << "CHAT GPT" << QStringList { QStringLiteral("Chat GPT -> ChatGPT") } << "chatgpt"
        << "0";
    QTest::newRow("longer source wins") << "new york city"
                                        << QStringList { QStringLiteral("new york -> NY"),
                                               QStringLiteral("new york city -> NYC") }
                                        << "nyc"
                                        << "0";
    // Both sources are one token long, so length cannot decide and the order of the list does.
    QTest::newRow("earlier entry wins a tie")
        << "gpt" << QStringList { QStringLiteral("gpt -> first"), QStringLiteral("gpt -> second") } << "first"
        << "0";
    // The raw text has a space before "dot", yet "com" gets 0: the replacement opens with a dot,
    // so its first token does not directly follow the whitespace.
    QTest::newRow("replacement that does not open bare")
        << "example dot com" << QStringList { QStringLiteral("dot com -> .com") } << "example com"
        << "00";
    // The same rule at the other end: the "!" after "hi" stands between it and the space, so
    // "there" gets 0.
    QTest::newRow("replacement that does not close bare")
        << "say hi there" << QStringList { QStringLiteral("hi -> hi!") } << "say hi there"
        << "010";
    // The gaps inside the replacement come from its own text: "C++" splits into three tokens with
    // no space between them, and "lang" follows a space. The outer gaps, before "c" and before
    // "now", come from the raw text.
    QTest::newRow("replacement keeps its own gaps")
        << "see c plus plus now" << QStringList { QStringLiteral("c plus plus -> C++ lang") } << "see c + + lang now"
        << "010011";
    QTest::newRow("non-whitespace gap stays closed")
        << "well-known fact" << QStringList { QStringLiteral("known -> famous") } << "well - famous fact"
        << "0001";
    // The digit 5 does not match the trigger "five", so only the second pair of words is replaced.
    QTest::newRow("number words are matched as spoken")
        << "5 guys and five guys" << QStringList { QStringLiteral("five guys -> FiveGuys") } << "5 guys and fiveguys"
        << "0111";
    // These entries lack a source, a replacement, an arrow, and any token in the source, in that
    // order. The text comes through unchanged.
    QTest::newRow("malformed entries") << "x y"
                                       << QStringList { QStringLiteral("-> z"), QStringLiteral("x ->"),
                                              QStringLiteral("x"), QStringLiteral("... -> z") }
                                       << "x y"
                                       << "01";
    // The "b" that replaces "a" stays as it is. A second pass over the output would turn it into
    // "c" and give "c c".
    QTest::newRow("replaced tokens are not scanned again")
        << "a b" << QStringList { QStringLiteral("a -> b"), QStringLiteral("b -> c") } << "b c"
        << "01";
}

void tst_TranscriptIntegrity::expandedTokens()
{
    QFETCH(QString, raw);
    QFETCH(QStringList, vocabulary);
    QFETCH(QString, tokens);
    QFETCH(QString, spaceBefore);

    StringInterner strings;
    const FlaggedTokenIds out = detail::expandedTokens(raw, vocabulary, strings);
    QCOMPARE(strings.stringsOf(out.ids), words(tokens));
    QCOMPARE(flagText(out.flags), spaceBefore);
}

void tst_TranscriptIntegrity::vocabularySets()
{
    // The second entry for gpt adds no output, nor do the two entries with an empty side. In the
    // sixth entry the no-break space and the line feed collapse to one plain space and the ends
    // are trimmed. The last entry differs from it only in case, so the first spelling stays.
    const QStringList vocabulary = { QStringLiteral("GPT -> ChatGPT"), QStringLiteral("gpt -> G.P.T."),
        QStringLiteral("Kubernetes"), QStringLiteral("-> X"), QStringLiteral("X ->"),
        QStringLiteral(" New\u00A0\n York  "), QStringLiteral("new york") };
    QCOMPARE(detail::vocabularyOutputs(vocabulary),
        (QStringList { QStringLiteral("ChatGPT"), QStringLiteral("Kubernetes"), QStringLiteral("New York") }));
    StringInterner strings;
    const VocabularyTerms terms = vocabularyTerms(vocabulary, strings);
    // The guard set holds the single lower-case tokens of the outputs, so "New York" enters it as
    // two words.
    QCOMPARE(sorted(strings, terms.guard),
        (QStringList {
            QStringLiteral("chatgpt"), QStringLiteral("kubernetes"), QStringLiteral("new"), QStringLiteral("york") }));
    // Merge terms are the outputs that consist of one token, which leaves "New York" out.
    QCOMPARE(
        sorted(strings, terms.mergeTerms), (QStringList { QStringLiteral("chatgpt"), QStringLiteral("kubernetes") }));
}

void tst_TranscriptIntegrity::transcripts_data()
{
    addInputColumns();
    QTest::addColumn<bool>("accepted");

    const QStringList none;
    // Dropping "not" is refused although corrections are on and a text this short has a word
    // budget of 2.
    QTest::newRow("dropped negation") << "I do not like it"
                                      << "I do like it" << kDefaultFillers << none << true << false;
    QTest::newRow("dictionary capitalisation")
        << "deploy kubernetes now"
        << "Deploy Kubernetes now." << kDefaultFillers << QStringList { QStringLiteral("Kubernetes") } << true << true;
    QTest::newRow("dictionary word replaced")
        << "deploy kubernetes now"
        << "Deploy containers now." << kDefaultFillers << QStringList { QStringLiteral("Kubernetes") } << true << false;
    QTest::newRow("content word replaced without corrections")
        << "please send the report to anna"
        << "Please send the invoice to Anna." << none << none << false << false;
    // Four content words change (send, report, anna, friday), while eight raw tokens allow only 2
    // corrections.
    QTest::newRow("content words rewritten")
        << "please send the report to anna by friday"
        << "Please mail the invoice to Bob by Monday." << kDefaultFillers << none << true << false;
    QTest::newRow("fillers, repetition and punctuation")
        << "um so I think we should uh ship the the release on friday"
        << "So I think we should ship the release on Friday." << kDefaultFillers << none << true << true;
    QTest::newRow("restart") << "I want to I need to go home"
                             << "I need to go home." << kDefaultFillers << none << true << true;
    // Spoken "one" and "two" may become the digits of a numbered list, and the "and" before the
    // last item may go.
    QTest::newRow("spoken list") << "my goals are one ship the app and two fix the bugs"
                                 << "My goals are:\n1. ship the app\n2. fix the bugs" << kDefaultFillers << none << true
                                 << true;
    QTest::newRow("spoken time") << "let's meet at five p m"
                                 << "Let's meet at 5 PM." << kDefaultFillers << none << true << true;
    // Differs from the row before only in the hour, which shows that "five" may become 5 but not
    // 6.
    QTest::newRow("changed time") << "let's meet at five p m"
                                  << "Let's meet at 6 PM." << kDefaultFillers << none << true << false;
    QTest::newRow("only fillers, no content") << "um uh you know"
                                              << "" << kDefaultFillers << none << true << true;
    // Once "um" is ignored, "call mom" is left, so an empty result loses content.
    QTest::newRow("content dropped entirely") << "um call mom"
                                              << "" << kDefaultFillers << none << true << false;
    QTest::newRow("dictionary replacement") << "I asked chat gpt about it"
                                            << "I asked ChatGPT about it." << kDefaultFillers
                                            << QStringList { QStringLiteral("chat gpt -> ChatGPT") } << true << true;
}

void tst_TranscriptIntegrity::transcripts()
{
    QFETCH(QString, raw);
    QFETCH(QString, cleaned);
    QFETCH(QStringList, ignored);
    QFETCH(QStringList, vocabulary);
    QFETCH(bool, corrections);
    QFETCH(bool, accepted);
    QCOMPARE(preservesContent(raw, cleaned, ignored, vocabulary, corrections), accepted);
}

QUORVIK_TEST_GUILESS_MAIN(tst_TranscriptIntegrity)

} // namespace TranscriptIntegrityTests

#include "tst_TranscriptIntegrity.moc"
