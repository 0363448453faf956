/*
 * Checks which runs of neighbouring tokens may be joined into a vocabulary term. Rows give tokens,
 * a whitespace flag for each of them, the terms and the expected merges. The test interns tokens
 * and terms in one StringInterner, calls vocabularyMerges and renders the result as text for
 * comparison. Order matters: merges are expected by start and, for the same start, by length.
 */
#include "Integrity/TranscriptVocabularyMerge.h"

#include "support/TestEntry.h"
#include "support/TokenListText.h"

#include <QTest>

namespace TranscriptVocabularyMergeTests {

using namespace quorvik;
using namespace quorvik::TranscriptEditAlignment;
using test::flags;
using test::wordIds;
using test::wordIdSet;
using test::words;

class tst_TranscriptVocabularyMerge : public QObject {
    Q_OBJECT

private slots:
    void vocabularyMerges_data();
    void vocabularyMerges();
};

void tst_TranscriptVocabularyMerge::vocabularyMerges_data()
{
    QTest::addColumn<QString>("tokens");
    QTest::addColumn<QString>("spaceBefore");
    QTest::addColumn<QString>("terms");
    // Every merge as "start:length:term".
    QTest::addColumn<QString>("expected");

    QTest::newRow("no tokens") << ""
                               << ""
                               << "x"
                               << "";
    QTest::newRow("no terms") << "quant lab"
                              << "01"
                              << ""
                              << "";
    QTest::newRow("two tokens") << "quant lab"
                                << "01"
                                << "quantlab"
                                << "0:2:quantlab";
    // The flag of "lab" is 0, so no whitespace lies between the two tokens and they may not be
    // joined, although the letters would match.
    QTest::newRow("no whitespace between") << "quant lab"
                                           << "00"
                                           << "quantlab"
                                           << "";
    // Both runs start at token 0 and both are reported, so overlapping merges are left for the
    // caller to choose from.
    QTest::newRow("shorter run first") << "new york city"
                                       << "011"
                                       << "newyork newyorkcity"
                                       << "0:2:newyork 0:3:newyorkcity";
    // The run goes on past "newyork" even though that is not a term here.
    QTest::newRow("longer run without the shorter term") << "new york city"
                                                         << "011"
                                                         << "newyorkcity"
                                                         << "0:3:newyorkcity";
    QTest::newRow("later start") << "go new york"
                                 << "011"
                                 << "newyork"
                                 << "1:2:newyork";
    // One number in a run is allowed, but the next row shows that two are not, since "1 2" would
    // turn into a different number, 12.
    QTest::newRow("number merges") << "zeta 15"
                                   << "01"
                                   << "zeta15"
                                   << "0:2:zeta15";
    QTest::newRow("two numbers never join") << "1 2"
                                            << "01"
                                            << "12"
                                            << "";
    // The term "notbad" matches the joined letters, but the run contains a negation, and joining
    // it would hide the "not".
    QTest::newRow("negation never merges") << "not bad"
                                           << "01"
                                           << "notbad"
                                           << "";
    QTest::newRow("split contraction never merges") << "don t"
                                                    << "01"
                                                    << "dont"
                                                    << "";
    QTest::newRow("symbol never merges") << "c + +"
                                         << "011"
                                         << "c++"
                                         << "";
    // The 10 belongs to "10 pm", so it may not be pulled into "x10".
    QTest::newRow("hour of a clock time") << "x 10 pm"
                                          << "011"
                                          << "x10"
                                          << "";
    // The protection reaches back over the whole run of digits before the suffix: 10 is not next
    // to "pm" but is covered through 30. Without the suffix, as in the next row, "at" and "10" do
    // merge.
    QTest::newRow("digit run ending in pm") << "meet at 10 30 pm"
                                            << "01111"
                                            << "at10"
                                            << "";
    QTest::newRow("digits without a suffix") << "meet at 10 30"
                                             << "0111"
                                             << "at10"
                                             << "1:2:at10";
    // The term needs five tokens, one more than a run may have. The next row ends at the limit of
    // four and is found.
    QTest::newRow("at most four tokens") << "a b c d e"
                                         << "01111"
                                         << "abcde"
                                         << "";
    QTest::newRow("four tokens") << "a b c d e"
                                 << "01111"
                                 << "abcd"
                                 << "0:4:abcd";
    // "new" and "york" are separated by whitespace but "york" and "city" are not, so the run
    // cannot grow to the three tokens the term needs.
    QTest::newRow("a closed junction ends every longer run") << "new york city"
                                                             << "010"
                                                             << "newyorkcity"
                                                             << "";
}

void tst_TranscriptVocabularyMerge::vocabularyMerges()
{
    QFETCH(QString, tokens);
    QFETCH(QString, spaceBefore);
    QFETCH(QString, terms);
    QFETCH(QString, expected);

    // Tokens, terms and results must share this interner, since ids are compared as numbers and
    // turned back into text through it.
    StringInterner strings;
    const std::vector<int> tokenIds = wordIds(strings, tokens);
    const QSet<int> termIds = wordIdSet(strings, terms);
    const std::vector<VocabularyMerge> merges
        = TranscriptEditAlignment::vocabularyMerges(strings, tokenIds, flags(spaceBefore), termIds);
    QStringList found;
    for (const VocabularyMerge& merge : merges) {
        // Stops on a run that reaches past the last token, which the comparison of strings below
        // would not explain as clearly.
        QVERIFY(merge.start + merge.length <= static_cast<qsizetype>(tokenIds.size()));
        found << QStringLiteral("%1:%2:%3").arg(merge.start).arg(merge.length).arg(strings.string(merge.term));
    }
    // Compares lists and not sets, so a wrong order or a duplicate merge fails as well.
    QCOMPARE(found, words(expected));
}

QUORVIK_TEST_GUILESS_MAIN(tst_TranscriptVocabularyMerge)

} // namespace TranscriptVocabularyMergeTests

#include "tst_TranscriptVocabularyMerge.moc"
