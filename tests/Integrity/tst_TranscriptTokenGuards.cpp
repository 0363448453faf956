/*
 * Checks which tokens of a transcript are guarded: negations, numbers, clock suffixes after
 * digits, and tokens with symbols. Rows give a token list, the zero-based index of the token to
 * judge and the expected answer. The whole list is passed because some answers depend on the token
 * before or after.
 */
#include "Integrity/TranscriptTokenGuards.h"

#include "support/TestEntry.h"
#include "support/TokenListText.h"

#include <QTest>

namespace TranscriptTokenGuardsTests {

using namespace quorvik;
using test::words;

class tst_TranscriptTokenGuards : public QObject {
    Q_OBJECT

private slots:
    void isGuarded_data();
    void isGuarded();
};

void tst_TranscriptTokenGuards::isGuarded_data()
{
    QTest::addColumn<QString>("tokens");
    QTest::addColumn<int>("index");
    QTest::addColumn<bool>("expected");

    QTest::newRow("negation") << "i do not know" << 2 << true;
    QTest::newRow("word before a negation") << "i do not know" << 1 << false;
    QTest::newRow("joined contraction") << "i dont know" << 1 << true;
    // Neither half is a negation by itself, so "don" is judged with the token after it and "t"
    // with the one before.
    QTest::newRow("head of a split contraction") << "don t" << 0 << true;
    QTest::newRow("tail of a split contraction") << "don t" << 1 << true;
    QTest::newRow("t alone") << "t" << 0 << false;
    QTest::newRow("t after a word not ending in n") << "it s t" << 2 << false;
    QTest::newRow("number") << "at 10 pm" << 1 << true;
    QTest::newRow("clock suffix after digits") << "at 10 pm" << 2 << true;
    QTest::newRow("suffix after other-script digits") << QString::fromUtf8("\u0663 am") << 1 << true;
    QTest::newRow("pm first") << "pm meeting" << 0 << false;
    // The suffix counts only after a token made up of digits alone, while "10a" itself is guarded
    // because it contains a digit, as the next row shows.
    QTest::newRow("pm after a token that is not all digits") << "10a pm" << 1 << false;
    QTest::newRow("letters with a digit") << "10a pm" << 0 << true;
    // Numeric characters other than decimal digits also guard a token.
    QTest::newRow("vulgar fraction") << QString::fromUtf8("\u00BD") << 0 << true;
    QTest::newRow("roman numeral") << QString::fromUtf8("\u217B") << 0 << true;
    QTest::newRow("superscript two") << QString::fromUtf8("x\u00B2") << 0 << true;
    // A combining mark belongs to its letter and is not taken for a symbol, so accented words stay
    // unguarded.
    QTest::newRow("combining accent") << QString::fromUtf8("q\u0301uiz") << 0 << false;
    QTest::newRow("diaeresis and sharp s") << QString::fromUtf8("naïve straße") << 1 << false;
    QTest::newRow("percent sign") << "%" << 0 << true;
    QTest::newRow("plus sign") << "c++" << 0 << true;
    QTest::newRow("ampersand") << "r&d" << 0 << true;
    QTest::newRow("ordinary word") << "hello world" << 1 << false;
}

void tst_TranscriptTokenGuards::isGuarded()
{
    QFETCH(QString, tokens);
    QFETCH(int, index);
    QFETCH(bool, expected);
    QCOMPARE(TranscriptEditAlignment::isGuarded(words(tokens), index), expected);
}

QUORVIK_TEST_GUILESS_MAIN(tst_TranscriptTokenGuards)

} // namespace TranscriptTokenGuardsTests

#include "tst_TranscriptTokenGuards.moc"
