/*
 * Checks cheapestEdit, which looks for the cheapest way to turn raw tokens into cleaned ones and
 * reports word edits and disfluency edits, or that no alignment exists or the input is too large.
 * Most cases are short texts in a table: addRow() stores a Case as columns, cheapestEdit() turns
 * the texts into ids, runs the alignment and compares the text made by describe(). bandCellCap()
 * goes without the table, since it needs thousands of tokens to reach the size limit of the banded
 * mode.
 */
#include "Integrity/TranscriptEditAlignment.h"

#include "support/TestEntry.h"
#include "support/TokenListText.h"

#include <QTest>

namespace TranscriptEditAlignmentTests {

using namespace quorvik;
using namespace quorvik::TranscriptEditAlignment;
using test::flags;
using test::wordIds;
using test::wordIdSet;
using test::words;

namespace {

// Puts word edits first and disfluency edits second, so "1 0" is one word edit. The counts are
// read only when an alignment was found.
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
    // Reached only when kind matches no case above. No row expects an empty text, so such an
    // outcome fails the test.
    return {};
}

// Phrases separated by "|".
std::vector<std::vector<int>> phrases(StringInterner& strings, const QString& text)
{
    // Skipping empty parts makes an empty text give no phrases instead of one empty phrase;
    // "um|you know" gives two.
    std::vector<std::vector<int>> out;
    for (const QString& phrase : text.split(u'|', Qt::SkipEmptyParts))
        out.push_back(wordIds(strings, phrase));
    return out;
}

// Designated initializers let a row name only the fields it needs, but in the order declared here.
// A new field also needs a column and a place in addRow().
struct Case {
    const char* raw;
    const char* cleaned;
    const char* expected;
    const char* fillers = "";
    const char* guard = "";
    const char* mergeTerms = "";
    // One digit per raw token; the merge rows use it to say whether the two halves are parted by
    // whitespace.
    const char* spaceBefore = "";
    // One digit per cleaned token, not per raw token.
    const char* listMarkers = "";
    bool banded = false;
    // Limits disfluency edits in banded mode only: the unbanded restart of four is found with "0
    // 4" although the budget is 3.
    int budget = 3;
};

void addRow(const char* name, const Case& c)
{
    // The order must follow the addColumn calls in cheapestEdit_data().
    QTest::newRow(name) << QString::fromUtf8(c.raw) << QString::fromUtf8(c.cleaned) << QString::fromUtf8(c.expected)
                        << QString::fromUtf8(c.fillers) << QString::fromUtf8(c.guard) << QString::fromUtf8(c.mergeTerms)
                        << QString::fromUtf8(c.spaceBefore) << QString::fromUtf8(c.listMarkers) << c.banded << c.budget;
}

// Tokens without repeats, so that no repetition or restart can shorten the long lists.
QStringList distinctTokens(qsizetype count)
{
    QStringList out;
    for (qsizetype k = 0; k < count; ++k)
        out << QStringLiteral("w%1").arg(k);
    return out;
}

} // namespace

class tst_TranscriptEditAlignment : public QObject {
    Q_OBJECT

private slots:
    void cheapestEdit_data();
    void cheapestEdit();
    void bandCellCap();
};

void tst_TranscriptEditAlignment::cheapestEdit_data()
{
    QTest::addColumn<QString>("raw");
    QTest::addColumn<QString>("cleaned");
    QTest::addColumn<QString>("expected"); // "w d" for found, "none" or "too large"
    QTest::addColumn<QString>("fillers");
    QTest::addColumn<QString>("guard");
    QTest::addColumn<QString>("mergeTerms");
    QTest::addColumn<QString>("spaceBefore"); // empty: whitespace before every raw token
    QTest::addColumn<QString>("listMarkers");
    QTest::addColumn<bool>("banded");
    QTest::addColumn<int>("budget");

    // Free edits and the narrow drops.
    addRow("equal", { .raw = "we went home", .cleaned = "we went home", .expected = "0 0" });
    addRow("both empty", { .raw = "", .cleaned = "", .expected = "0 0" });
    addRow("filler phrase", { .raw = "um so we went", .cleaned = "so we went", .expected = "0 0", .fillers = "um" });
    addRow("filler alone", { .raw = "um", .cleaned = "", .expected = "0 0", .fillers = "um" });
    // Dropping a "the" as a restart would cost a disfluency edit; as a repetition it is free, and
    // the cheaper reading wins.
    addRow("repetition beats restart", { .raw = "the the cat", .cleaned = "the cat", .expected = "0 0" });
    addRow("repeated run of two", { .raw = "i think i think so", .cleaned = "i think so", .expected = "0 0" });
    // A negation may go here because an equal one stays; compare the rows below where the only one
    // is lost.
    addRow("repeated negation collapses", { .raw = "no no i agree", .cleaned = "no i agree", .expected = "0 0" });
    // The dropped "i went" is followed by the word it began with. Each of its two tokens counts as
    // one disfluency edit.
    addRow("restart of two", { .raw = "i went i go home", .cleaned = "i go home", .expected = "0 2" });
    addRow("restart of four", { .raw = "a b c d a x", .cleaned = "a x", .expected = "0 4" });
    // One token more than the longest restart allowed, and no other edit covers the run.
    addRow("restart of five is too long", { .raw = "a b c d e a x", .cleaned = "a x", .expected = "none" });
    addRow("fragment", { .raw = "th the end", .cleaned = "the end", .expected = "0 1" });
    // The "a" could go as an article for one word edit or as the start of "apple" for one
    // disfluency edit. Expecting "0 1" shows that a word edit weighs more.
    addRow("fragment beats article drop", { .raw = "buy a apple", .cleaned = "buy apple", .expected = "0 1" });
    // The flag sits on "pears", the token after the dropped "and". With it the drop is free; the
    // next row clears it and finds nothing.
    addRow(
        "list and", { .raw = "apples and pears", .cleaned = "apples pears", .expected = "0 0", .listMarkers = "01" });
    addRow("and before no list marker",
        { .raw = "apples and pears", .cleaned = "apples pears", .expected = "none", .listMarkers = "00" });
    // The 1 says that whitespace parts "quant" from "lab", which the merge requires.
    addRow("vocabulary merge",
        { .raw = "quant lab",
            .cleaned = "quantlab",
            .expected = "0 0",
            .mergeTerms = "quantlab",
            .spaceBefore = "01" });
    addRow("no merge without whitespace",
        { .raw = "quant lab",
            .cleaned = "quantlab",
            .expected = "none",
            .mergeTerms = "quantlab",
            .spaceBefore = "00" });

    // Word edits.
    addRow("article drop", { .raw = "buy a car", .cleaned = "buy car", .expected = "1 0" });
    // The article drop needs an unchanged word before it. A removed filler in between does no
    // harm, but in the next row but one, where "buy" became "get", the drop is refused.
    addRow("article drop past a filler",
        { .raw = "buy um a car", .cleaned = "buy car", .expected = "1 0", .fillers = "um" });
    addRow("article after a substituted word", { .raw = "buy a car", .cleaned = "get car", .expected = "none" });
    addRow("substitution", { .raw = "deploy kubernetes now", .cleaned = "deploy containers now", .expected = "1 0" });
    addRow("insertion into nothing", { .raw = "", .cleaned = "hello", .expected = "1 0" });
    // Both sides have three tokens, so this is one substitution of "is" by "s".
    addRow("contraction split", { .raw = "it is fine", .cleaned = "it s fine", .expected = "1 0" });

    // What may never happen.
    addRow("content word dropped", { .raw = "i really like it", .cleaned = "i like it", .expected = "none" });
    addRow("negation dropped", { .raw = "i do not like it", .cleaned = "i do like it", .expected = "none" });
    addRow("negation inserted", { .raw = "i like it", .cleaned = "i do not like it", .expected = "none" });
    addRow("negation as a restart", { .raw = "no i mean yes", .cleaned = "i mean yes", .expected = "none" });
    addRow("number replaced", { .raw = "meet at 5", .cleaned = "meet at 6", .expected = "none" });
    addRow("number inserted", { .raw = "meet at noon", .cleaned = "meet at 12 noon", .expected = "none" });
    // Fillers are free to remove but may not be added, either on their own or in place of a word.
    addRow("filler inserted", { .raw = "so we went", .cleaned = "um so we went", .expected = "none", .fillers = "um" });
    addRow("word replaced by a filler",
        { .raw = "so we went", .cleaned = "um we went", .expected = "none", .fillers = "um" });
    // The same texts cost "1 0" in the substitution row; the guard alone turns that into no
    // alignment.
    addRow("dictionary word replaced",
        { .raw = "deploy kubernetes now",
            .cleaned = "deploy containers now",
            .expected = "none",
            .guard = "kubernetes" });

    // Banded: only zero-word operations, disfluencies within the budget.
    addRow("banded equal", { .raw = "we went home", .cleaned = "we went home", .expected = "0 0", .banded = true });
    addRow("banded filler and repetition",
        { .raw = "um so so we went", .cleaned = "so we went", .expected = "0 0", .fillers = "um", .banded = true });
    addRow("banded restart", { .raw = "i went i go home", .cleaned = "i go home", .expected = "0 2", .banded = true });
    // The restart needs two disfluency edits. The default budget of 3 lets the row above pass,
    // while 1 gives "none", not "too large".
    addRow("banded restart over budget",
        { .raw = "i went i go home", .cleaned = "i go home", .expected = "none", .banded = true, .budget = 1 });
    addRow("banded merge",
        { .raw = "quant lab rocks",
            .cleaned = "quantlab rocks",
            .expected = "0 0",
            .mergeTerms = "quantlab",
            .banded = true });
    // This row and the two after it use edits that cost one word edit without the band.
    addRow("banded has no substitution", { .raw = "a b", .cleaned = "a c", .expected = "none", .banded = true });
    addRow("banded has no insertion", { .raw = "", .cleaned = "hello", .expected = "none", .banded = true });
    addRow(
        "banded has no article drop", { .raw = "buy a car", .cleaned = "buy car", .expected = "none", .banded = true });
}

void tst_TranscriptEditAlignment::cheapestEdit()
{
    QFETCH(QString, raw);
    QFETCH(QString, cleaned);
    QFETCH(QString, expected);
    QFETCH(QString, fillers);
    QFETCH(QString, guard);
    QFETCH(QString, mergeTerms);
    QFETCH(QString, spaceBefore);
    QFETCH(QString, listMarkers);
    QFETCH(bool, banded);
    QFETCH(int, budget);

    // One interner must serve all the lists, because an id has a meaning only within the interner
    // that gave it.
    StringInterner strings;
    const std::vector<int> rawTokens = wordIds(strings, raw);
    const QList<bool> space
        = spaceBefore.isEmpty() ? QList<bool>(static_cast<qsizetype>(rawTokens.size()), true) : flags(spaceBefore);
    const std::vector<std::vector<int>> fillerPhrases = phrases(strings, fillers);
    const QSet<int> guardIds = wordIdSet(strings, guard);
    const QSet<int> terms = wordIdSet(strings, mergeTerms);
    // The qualifier is required: inside this class the bare name finds the test slot.
    const Outcome outcome = TranscriptEditAlignment::cheapestEdit(strings, { rawTokens, space },
        { wordIds(strings, cleaned), flags(listMarkers) }, fillerPhrases, guardIds, terms, budget, banded);
    QCOMPARE(describe(outcome), expected);
}

void tst_TranscriptEditAlignment::bandCellCap()
{
    // 4,000 rows of a band 4,000 wide are 16,000,000 cells: the largest band allowed.
    StringInterner strings;
    // 3,999 tokens make 4,000 rows, since the table also has a row for the empty start.
    const std::vector<int> tokens = strings.intern(distinctTokens(3999));
    const QList<bool> space(static_cast<qsizetype>(tokens.size()), true);
    const auto run = [&](const std::vector<int>& raw, const std::vector<std::vector<int>>& fillers, qint64 budget) {
        return describe(TranscriptEditAlignment::cheapestEdit(
            strings, { raw, space }, { tokens, {} }, fillers, {}, {}, budget, true));
    };
    // The band is the budget plus one wide, so 3,999 gives exactly 4,000 columns; 4,000 in the
    // next check gives 16,004,000 cells and is refused.
    QCOMPARE(run(tokens, {}, 3999), QStringLiteral("0 0"));
    QCOMPARE(run(tokens, {}, 4000), QStringLiteral("too large"));
    // Removable tokens widen the band as well: the same 4,000 rows, one of them a filler.
    const int um = strings.intern(QStringView(u"um"));
    // One token is left out and one filler put in, so the length stays 3,999 and the shared space
    // list still has one flag per raw token.
    std::vector<int> withFiller(tokens.begin(), tokens.begin() + 3998);
    withFiller.insert(withFiller.begin() + 10, um);
    QCOMPARE(run(withFiller, { { um } }, 3999), QStringLiteral("too large"));
}

QUORVIK_TEST_GUILESS_MAIN(tst_TranscriptEditAlignment)

} // namespace TranscriptEditAlignmentTests

#include "tst_TranscriptEditAlignment.moc"
