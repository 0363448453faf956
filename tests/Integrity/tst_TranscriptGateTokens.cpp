/*
 * Checks how a transcript is cut into tokens and brought to one form for comparison. scanTokens
 * does the first step, composing and lower-casing the text and recording where each token lies;
 * gateTokens goes on to turn number words into digits and to unify clock suffixes. Two further
 * functions carry one flag per token through that rewriting, one with flags given by the caller
 * and one with flags that mark list numbers. Rows write tokens as text parted by spaces and flags
 * as a string of 0 and 1, one digit per token.
 */
#include "Integrity/TranscriptGateTokens.h"

#include "support/TestEntry.h"
#include "support/TokenListText.h"

#include <QTest>

namespace TranscriptGateTokensTests {

using namespace quorvik;
using namespace quorvik::TranscriptIntegrity;
using test::flags;
using test::flagText;
using test::words;

// Several slots share the name of the function they test and hide it inside the class, which is
// why those calls are qualified with TranscriptIntegrity.
class tst_TranscriptGateTokens : public QObject {
    Q_OBJECT

private slots:
    void scanTokens_data();
    void scanTokens();
    void spansCountScalarsAfterLowerCasing();
    void gateTokens_data();
    void gateTokens();
    void canonicalCarriesFlags_data();
    void canonicalCarriesFlags();
    void listMarkers_data();
    void listMarkers();
    void isAllDigits_data();
    void isAllDigits();
};

void tst_TranscriptGateTokens::scanTokens_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("tokens");
    // A digit is 1 where nothing but whitespace parts the token from the one before.
    QTest::addColumn<QString>("gaps");

    QTest::newRow("empty") << ""
                           << ""
                           << "";
    QTest::newRow("only whitespace and punctuation") << " \n ... , ! ?"
                                                     << ""
                                                     << "";
    // The apostrophe yields no token but still ends one: "t" touches "don" and gets 0, "stop"
    // follows a space and gets 1.
    QTest::newRow("apostrophe separates without whitespace") << "Don't stop."
                                                             << "don t stop"
                                                             << "001";
    // Unlike the apostrophe, a hyphen is kept as a token. Only "e", the fourth token, follows
    // whitespace.
    QTest::newRow("hyphens are tokens") << "Well-known e-mail"
                                        << "well - known e - mail"
                                        << "000100";
    QTest::newRow("no decimals, symbols kept") << "3.5% of $20"
                                               << "3 5 % of $ 20"
                                               << "000110";
    // The scan leaves "3pm" whole; splitting off the suffix is left to gateTokens.
    QTest::newRow("letters and digits touch") << "mp3 2nd 3pm"
                                              << "mp3 2nd 3pm"
                                              << "011";
    QTest::newRow("symbols of category S") << "5€ 20° a^b ~x |"
                                           << "5 € 20 ° a ^ b ~ x |"
                                           << "0010100101";
    // The space before "(c" does not count, because a bracket stands in the same gap; hence 0 for
    // "c" and "d" as well.
    QTest::newRow("dashes and brackets dropped") << "a—b (c) «d»"
                                                 << "a b c d"
                                                 << "0000";
    // The no-break space, line separator and ideographic space count as whitespace. The zero-width
    // space also ends a token but is not whitespace, so "e" gets 0.
    QTest::newRow("whitespace by property") << QString::fromUtf8("a\u00A0b\u2028c\u3000d\u200Be") << "a b c d e"
                                            << "01110";
    // The e and its combining accent become a single é, so both spellings of a word give the same
    // token.
    QTest::newRow("composed before lower-casing") << QString::fromUtf8("Cafe\u0301 ÉTÉ") << "café été"
                                                  << "01";
    QTest::newRow("roman numeral is a word")
        << QString::fromUtf8("Chapter \u216B") << QString::fromUtf8("chapter \u217B") << "01";
}

void tst_TranscriptGateTokens::scanTokens()
{
    QFETCH(QString, text);
    QFETCH(QString, tokens);
    QFETCH(QString, gaps);

    const TokenScan scan = TranscriptIntegrity::scanTokens(text);
    QCOMPARE(TranscriptIntegrity::tokens(text), words(tokens));
    QCOMPARE(flagText(whitespaceGaps(scan)), gaps);
    // Start and end form a half-open range in scan.scalars, the processed text in code points.
    // They are not positions in the input string.
    for (const TokenSpan& span : scan.spans)
        QCOMPARE(QString::fromUcs4(scan.scalars.data() + span.start, span.end - span.start), span.token);
}

void tst_TranscriptGateTokens::spansCountScalarsAfterLowerCasing()
{
    // Capital I with dot above lower-cases to i and a combining dot: one token, nine scalars.
    const TokenScan scan = TranscriptIntegrity::scanTokens(QString::fromUtf8("İstanbul is big"));
    QCOMPARE(scan.spans.size(), 3);
    QCOMPARE(scan.spans[0].token, QString::fromUtf8("i\u0307stanbul"));
    QCOMPARE(scan.spans[0].start, 0);
    QCOMPARE(scan.spans[0].end, 9);
    // The first token fills scalars 0 to 8 and the space is scalar 9. Counted in the input, where
    // the word has eight letters, this token would start at 9.
    QCOMPARE(scan.spans[1].start, 10);
}

void tst_TranscriptGateTokens::gateTokens_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    // The colon ends the token "3", and "30pm" is then split after its digits.
    QTest::newRow("colon separates, clock suffix splits") << "Meet at 3:30pm"
                                                          << "meet at 3 30 pm";
    // The full stops leave "p" and "m" as two tokens, which are joined again because a number
    // stands before them.
    QTest::newRow("dotted suffix") << "at 3 P.M."
                                   << "at 3 pm";
    QTest::newRow("joined suffix") << "at 3pm"
                                   << "at 3 pm";
    QTest::newRow("spoken number and suffix") << "at three pm"
                                              << "at 3 pm";
    // Works only if the number word becomes digits before the suffix is judged: "five" turns into
    // 5, and then "p m" has a number in front.
    QTest::newRow("spoken p m after a number word") << "five p m"
                                                    << "5 pm";
    QTest::newRow("a m after digits") << "6 a m"
                                      << "6 am";
    QTest::newRow("am without digits stays") << "I am here"
                                             << "i am here";
    // With no number before them, "a" and "m" stay two words.
    QTest::newRow("a m without digits stays") << "plan a m"
                                              << "plan a m";
    // Each number word is replaced on its own, so the result is 20 and 1, never 21.
    QTest::newRow("no compounds") << "Twenty one"
                                  << "20 1";
    QTest::newRow("no hundreds") << "One hundred"
                                 << "1 hundred";
    QTest::newRow("tens") << "forty ninety zero"
                          << "40 90 0";
    QTest::newRow("no ordinals") << "first second"
                                 << "first second";
    // Digits of other scripts allow the split too, and are kept as written instead of becoming
    // ASCII.
    QTest::newRow("suffix after other-script digits")
        << QString::fromUtf8("\u0663pm") << QString::fromUtf8("\u0663 pm");
    // The suffix must follow the digits directly: "rpm" has none, and in "10apm" a letter stands
    // between.
    QTest::newRow("suffix after letters stays") << "rpm 10apm"
                                                << "rpm 10apm";
}

void tst_TranscriptGateTokens::gateTokens()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(TranscriptIntegrity::gateTokens(text), words(expected));
}

void tst_TranscriptGateTokens::canonicalCarriesFlags_data()
{
    QTest::addColumn<QString>("tokens");
    QTest::addColumn<QString>("flags");
    QTest::addColumn<QString>("expectedTokens");
    QTest::addColumn<QString>("expectedFlags");

    // The number keeps the flag of the token it came from, and the new "pm" gets 0.
    QTest::newRow("split suffix gets false") << "3pm"
                                             << "1"
                                             << "3 pm"
                                             << "10";
    // The joined "pm" takes the 1 of "p"; the 0 of "m" is lost with its token.
    QTest::newRow("joined suffix keeps the a or p flag") << "3 p m"
                                                         << "110"
                                                         << "3 pm"
                                                         << "11";
    QTest::newRow("number word keeps its flag") << "at five"
                                                << "01"
                                                << "at 5"
                                                << "01";
    // Four flags become three: 0 stays with the number, "am" takes the 1 of "a", and "now" keeps
    // its 1. Tokens and flags must shrink together or later flags would slip to the wrong token.
    QTest::newRow("join follows a number made from a word") << "five a m now"
                                                            << "0101"
                                                            << "5 am now"
                                                            << "011";
}

void tst_TranscriptGateTokens::canonicalCarriesFlags()
{
    QFETCH(QString, tokens);
    QFETCH(QString, flags);
    QFETCH(QString, expectedTokens);
    QFETCH(QString, expectedFlags);

    // The qualifier is needed because the local variable flags hides the helper of that name.
    const FlaggedTokens out = canonicalWithFlags(words(tokens), test::flags(flags));
    QCOMPARE(out.tokens, words(expectedTokens));
    QCOMPARE(flagText(out.flags), expectedFlags);
}

void tst_TranscriptGateTokens::listMarkers_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("tokens");
    QTest::addColumn<QString>("markers");

    // A marker is a number that comes first on its line, indentation aside, and is followed by a
    // full stop or closing bracket and then whitespace or the end of the text. The rows below
    // break or stretch these conditions one at a time.
    QTest::newRow("numbered lines") << "Groceries:\n1. apples\n  2) pears"
                                    << "groceries 1 apples 2 pears"
                                    << "01010";
    QTest::newRow("text before the number") << "Step 1. Done"
                                            << "step 1 done"
                                            << "000";
    // The 1 opens the line and has its full stop, but a digit follows where whitespace is
    // required.
    QTest::newRow("digit after the full stop") << "1.5 kg"
                                               << "1 5 kg"
                                               << "000";
    // The end of the text serves in place of the whitespace after the marker.
    QTest::newRow("alone") << "1."
                           << "1"
                           << "1";
    QTest::newRow("bracket before") << "(1) x"
                                    << "1 x"
                                    << "00";
    QTest::newRow("nothing after the number") << "item\n1"
                                              << "item 1"
                                              << "00";
    QTest::newRow("after carriage return and line feed") << "x\r\n1. y"
                                                         << "x 1 y"
                                                         << "010";
    QTest::newRow("carriage return counts as whitespace") << "\r 1. y"
                                                          << "1 y"
                                                          << "10";
    // The line separator is whitespace to the scan but starts no new line here, so "x" still
    // stands before the number.
    QTest::newRow("line separator is no line break") << QString::fromUtf8("x\u2028 1. y") << "x 1 y"
                                                     << "000";
    QTest::newRow("no-break space after the marker") << QString::fromUtf8("1.\u00A0x") << "1 x"
                                                     << "10";
    // Markers are judged by the text as written. "One" turns into 1 in the token list but had no
    // digits in its line.
    QTest::newRow("spelled-out number is no marker") << "One. apples"
                                                     << "1 apples"
                                                     << "00";
}

void tst_TranscriptGateTokens::listMarkers()
{
    QFETCH(QString, text);
    QFETCH(QString, tokens);
    QFETCH(QString, markers);

    const FlaggedTokens out = gateTokensWithListMarkers(text);
    QCOMPARE(out.tokens, words(tokens));
    QCOMPARE(flagText(out.flags), markers);
}

void tst_TranscriptGateTokens::isAllDigits_data()
{
    QTest::addColumn<QString>("token");
    QTest::addColumn<bool>("expected");

    QTest::newRow("ascii") << "2026" << true;
    // Needs its own check, since a plain loop over no characters would answer true.
    QTest::newRow("empty") << "" << false;
    QTest::newRow("arabic-indic three") << QString::fromUtf8("\u0663") << true;
    // Each of these digits takes two UTF-16 units, so the check has to go by code point; half a
    // pair is no digit.
    QTest::newRow("outside the basic plane") << QString::fromUtf8("\U0001D7D1\U0001D7D2") << true;
    // This numeral and the fraction below have numeric values but are not decimal digits, which is
    // what counts.
    QTest::newRow("roman numeral twelve") << QString::fromUtf8("\u216B") << false;
    QTest::newRow("vulgar fraction") << QString::fromUtf8("\u00BD") << false;
    QTest::newRow("mixed") << "12a" << false;
}

void tst_TranscriptGateTokens::isAllDigits()
{
    QFETCH(QString, token);
    QFETCH(bool, expected);
    QCOMPARE(TranscriptIntegrity::isAllDigits(token), expected);
}

QUORVIK_TEST_GUILESS_MAIN(tst_TranscriptGateTokens)

} // namespace TranscriptGateTokensTests

#include "tst_TranscriptGateTokens.moc"
