// The word tokens of correction learning and the word diff between two texts:
// term cores, possessives, signs, grapheme counting, canonical equivalence, and the
// size limit of the alignment table.
#include "Vocabulary/CorrectionAlignment.h"

#include "support/TestEntry.h"

#include <QTest>

namespace CorrectionAlignmentTests {

using namespace quorvik;
using namespace quorvik::CorrectionAlignment;

namespace {

// Takes the stripped word of each token and not its raw piece, so comparisons built on this ignore
// punctuation that was cut off.
QStringList words(const QList<Token>& tokens)
{
    QStringList out;
    for (const Token& t : tokens)
        out << t.word;
    return out;
}

// Joining with one blank gives one token per text only while no text contains white space and each
// has a letter or digit. The generated words in tableLimit meet both conditions, so the token
// count there equals the list size.
QList<Token> tokensOf(const QStringList& texts)
{
    return tokenize(texts.join(QLatin1Char(' ')));
}

// Writes each hunk as removed words, ">" and inserted words, with "|" between hunks. An insertion
// therefore has nothing before the ">", as in ">b", a deletion nothing after it, as in "b>", and a
// diff without hunks gives an empty string. The form stays unambiguous because the test words
// contain neither sign.
QString describe(const Diff& d)
{
    QStringList hunks;
    for (const Hunk& h : d.hunks)
        hunks << words(h.removed).join(QLatin1Char(' ')) + QStringLiteral(">")
                + words(h.inserted).join(QLatin1Char(' '));
    return hunks.join(QLatin1Char('|'));
}

} // namespace

// Qt Test runs each private slot as a test and calls a slot once per row of the slot with the same
// name plus "_data". The class has no fields, so rows and slots do not depend on each other or on
// their order.
class tst_CorrectionAlignment : public QObject {
    Q_OBJECT
private slots:
    void token_data()
    {
        QTest::addColumn<QString>("piece");
        QTest::addColumn<QString>("word"); // empty: no token
        // The two flags tell whether something was dropped in front of the word or behind it. In
        // "(Kubernetes's" the bracket sets the first and the possessive the second, so a removed
        // possessive counts as a cut just like punctuation.
        QTest::addColumn<bool>("cutBefore");
        QTest::addColumn<bool>("cutAfter");
        QTest::newRow("plain") << "hello"
                               << "hello" << false << false;
        QTest::newRow("bracket and possessive") << "(Kubernetes's"
                                                << "Kubernetes" << true << true;
        QTest::newRow("curly possessive") << "Jon\u2019s"
                                          << "Jon" << false << true;
        // Length decides whether the possessive goes, and it is measured on the piece with its
        // ending: "Al's" has four characters and becomes "Al", while "X's" in the next row has
        // three and stays whole.
        QTest::newRow("four characters lose it") << "Al's"
                                                 << "Al" << false << true;
        QTest::newRow("three characters keep it") << "X's"
                                                  << "X's" << false << false;
        // The plus signs belong to the term after a letter, so only the comma is cut. After a
        // digit, as in "3+" below, the plus is cut like other punctuation.
        QTest::newRow("signs after a letter") << "A++,"
                                              << "A++" << false << true;
        QTest::newRow("sharp") << "C#"
                               << "C#" << false << false;
        QTest::newRow("no sign after a number") << "3+"
                                                << "3" << false << true;
        QTest::newRow("quoted") << "\"Quoted\""
                                << "Quoted" << true << true;
        QTest::newRow("inner punctuation stays") << "hello,world"
                                                 << "hello,world" << false << false;
        // A piece without any letter or number yields no token at all. The flags in this row and
        // in the ellipsis row are fillers, because token() returns before it compares them.
        QTest::newRow("bare dash") << "\u2014"
                                   << "" << false << false;
        QTest::newRow("ellipsis") << "..."
                                  << "" << false << false;
        QTest::newRow("vulgar fraction is a number") << "\u00bd"
                                                     << "\u00bd" << false << false;
        QTest::newRow("accented letters") << "\u00e9t\u00e9!"
                                          << "\u00e9t\u00e9" << false << true;
        // The accent belongs to the "e" that carries it: it is not cut off as punctuation.
        QTest::newRow("decomposed accent at the end") << "caf"
                                                         "e\u0301."
                                                      << "cafe\u0301" << false << true;
        // Three characters in four code units: too short to lose the possessive.
        QTest::newRow("possessive counts characters") << "e\u0301's"
                                                      << "e\u0301's" << false << false;
    }
    void token()
    {
        QFETCH(QString, piece);
        QFETCH(QString, word);
        QFETCH(bool, cutBefore);
        QFETCH(bool, cutAfter);
        const QList<Token> tokens = tokenize(piece);
        if (word.isEmpty()) {
            QVERIFY(tokens.isEmpty());
            return;
        }
        // QCOMPARE leaves the slot when it fails, so the index 0 below is read only when there is
        // exactly one token.
        QCOMPARE(tokens.size(), 1);
        // The raw text must keep everything that was cut, including brackets, the possessive and
        // the full stop.
        QCOMPARE(tokens[0].raw, piece);
        QCOMPARE(tokens[0].word, word);
        QCOMPARE(tokens[0].cutBefore, cutBefore);
        QCOMPARE(tokens[0].cutAfter, cutAfter);
    }

    void tokenizeSplitsAtWhiteSpace_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("words");
        QTest::newRow("empty") << "" << QStringList {};
        QTest::newRow("blanks only") << " \t\r\n " << QStringList {};
        QTest::newRow("punctuation pieces skipped")
            << "Jan Kowalski said, hi \u2014 ok..." << QStringList { "Jan", "Kowalski", "said", "hi", "ok" };
        // Splitting follows Unicode white space and not just ASCII: U+00A0 and U+2028 both
        // separate words. The pair "\r\n" must not leave an empty token between "c" and "d".
        QTest::newRow("no-break space and line separator")
            << "a\u00a0b\u2028c\r\nd" << QStringList { "a", "b", "c", "d" };
        QTest::newRow("non-ASCII text") << "Gr\u00fc\u00dfe  aus K\u00f6ln!"
                                        << QStringList { "Gr\u00fc\u00dfe", "aus", "K\u00f6ln" };
    }
    void tokenizeSplitsAtWhiteSpace()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, words);
        // The variable that QFETCH declares hides the helper of the same name, so the helper has
        // to be called through its namespace.
        QCOMPARE(CorrectionAlignmentTests::words(tokenize(text)), words);
    }

    void diff_data()
    {
        QTest::addColumn<QString>("original");
        QTest::addColumn<QString>("edited");
        // The expected hunks are in the notation of describe(); the matched column counts the
        // words that both texts share in the alignment.
        QTest::addColumn<QString>("hunks");
        QTest::addColumn<int>("matched");
        QTest::newRow("identical") << "a b c"
                                   << "a b c"
                                   << "" << 3;
        QTest::newRow("replacement") << "a b c"
                                     << "a x c"
                                     << "b>x" << 2;
        QTest::newRow("insertion") << "a c"
                                   << "a b c"
                                   << ">b" << 2;
        QTest::newRow("deletion") << "a b c"
                                  << "a c"
                                  << "b>" << 2;
        // Either "x" or "a" could be the one matched word here. Taking the removal first drops the
        // leading "x", matches "a" and then inserts "x"; the other choice would read ">a|a>" with
        // the same count.
        QTest::newRow("removal first on a tie") << "x a"
                                                << "a x"
                                                << "x>|>x" << 1;
        QTest::newRow("two hunks") << "a b c d e"
                                   << "a B c D e"
                                   << "b>B|d>D" << 3;
        QTest::newRow("punctuation is no difference") << "hello, world"
                                                      << "hello world!"
                                                      << "" << 2;
        QTest::newRow("empty edited") << "a b"
                                      << ""
                                      << "a b>" << 0;
        // One side has the accented letter as a single code point, the other as "e" plus U+0301. A
        // comparison by code units would report both words as replaced.
        QTest::newRow("canonically equivalent words") << "caf\u00e9 ol\u00e9"
                                                      << "cafe\u0301 ole\u0301"
                                                      << "" << 2;
    }
    void diff()
    {
        QFETCH(QString, original);
        QFETCH(QString, edited);
        QFETCH(QString, hunks);
        QFETCH(int, matched);
        // Inside the class the plain name finds this slot, so the function under test needs its
        // qualifier. The result can be empty, which is why it is checked before it is
        // dereferenced.
        const auto d = CorrectionAlignment::diff(tokenize(original), tokenize(edited));
        QVERIFY(d);
        QCOMPARE(describe(*d), hunks);
        QCOMPARE(d->matchedCount, matched);
    }

    // Nothing in common at either end: the middles are the whole texts.
    void tableLimit_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("aligned");
        // The limit is inclusive: 500 by 500 words, 250,000 pairs, are still aligned, while 501 by
        // 501, 251,001 pairs, give no diff.
        QTest::newRow("500 x 500") << 500 << true;
        QTest::newRow("501 x 501") << 501 << false;
    }
    void tableLimit()
    {
        QFETCH(int, count);
        QFETCH(bool, aligned);
        QStringList original;
        // Numbering makes every word different, so a word can match only its own copy and the
        // expected alignment has no ties.
        for (int i = 0; i < count; ++i)
            original << QStringLiteral("w%1").arg(i);
        QStringList edited = original;
        // Changing both ends keeps a shared beginning or end from shrinking the part that needs
        // the table. For 500 words, w0 and w499 are replaced and w1 to w498 match, which gives two
        // hunks and 498 matches.
        edited.first() = QStringLiteral("first");
        edited.last() = QStringLiteral("last");
        const auto d = CorrectionAlignment::diff(tokensOf(original), tokensOf(edited));
        QCOMPARE(bool(d), aligned);
        // With 501 words the diff is empty, and reading its hunks would be undefined behaviour.
        if (d) {
            QCOMPARE(d->hunks.size(), 2);
            QCOMPARE(d->matchedCount, count - 2);
        }
    }
};

QUORVIK_TEST_APPLESS_MAIN(tst_CorrectionAlignment)

} // namespace CorrectionAlignmentTests

#include "tst_CorrectionAlignment.moc"
