/*
 * Checks the rule that decides whether an on-device final may be used as the text of a dictation.
 * OnDeviceFinalProof::tokens splits text into lower-case words, and accepts compares the word
 * count of the final with that of the last partial, after looking at the flags for failures and
 * timing. The first two tests fix what counts as a word, because acceptance depends on those
 * counts.
 */
#include "Dictation/OnDeviceFinalProof.h"

#include "support/TestEntry.h"

#include <QTest>

namespace OnDeviceFinalProofTests {

using namespace quorvik;

class tst_OnDeviceFinalProof : public QObject {
    Q_OBJECT
private slots:
    // A word is a run of letters or digits together with their combining marks; everything else
    // separates. So "don't" gives "don" and "t", and "3.14" gives "3" and "14".
    void wordCounts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("words");
        QTest::newRow("two words") << QStringLiteral("Hello, World!") << 2;
        QTest::newRow("apostrophe splits") << QStringLiteral("don't") << 2;
        QTest::newRow("number with a point") << QStringLiteral("3.14") << 2;
        QTest::newRow("punctuation only") << QStringLiteral("…") << 0;
        QTest::newRow("emoji separates") << QStringLiteral("hi\U0001F600there") << 2;
        QTest::newRow("combining mark stays in its word") << QStringLiteral("cafe\u0301 au lait") << 3;
        // The first two letters take two UTF-16 units each, so splitting by single QChar would not
        // see them as letters. Together they are one word and "x" is the second.
        QTest::newRow("letters beyond the basic plane") << QStringLiteral("\U00010400\U00010401 x") << 2;
        QTest::newRow("CJK letters") << QStringLiteral("你好 世界") << 2;
        QTest::newRow("empty") << QString() << 0;
    }
    void wordCounts()
    {
        QFETCH(QString, text);
        QFETCH(int, words);
        QCOMPARE(OnDeviceFinalProof::tokens(text).size(), words);
    }

    void tokensAreLowerCased()
    {
        QCOMPARE(OnDeviceFinalProof::tokens(QStringLiteral("Hello WORLD")),
            (QStringList { QStringLiteral("hello"), QStringLiteral("world") }));
    }

    // A final passes when it has at least as many words as the last partial. "hello world" against
    // "hello world how are" is 2 to 4 and fails; "Hello, World!" against "hello world" is 2 to 2
    // and passes, as wording is not compared; "dont" against "don't" is 1 to 2 and fails.
    void acceptance_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("receivedFinal");
        QTest::addColumn<bool>("sawPartial");
        QTest::addColumn<bool>("recognitionFailed");
        QTest::addColumn<bool>("captureFailed");
        QTest::addColumn<QString>("partial");
        QTest::addColumn<bool>("beforeStop");
        QTest::addColumn<bool>("accepted");

        const QString hw = QStringLiteral("hello world");
        QTest::newRow("lost tail") << hw << true << true << false << false << QStringLiteral("hello world how are")
                                   << false << false;
        QTest::newRow("same count, reworded")
            << QStringLiteral("Hello, World!") << true << true << false << false << hw << false << true;
        QTest::newRow("partial without words")
            << QStringLiteral("x") << true << false << false << false << QStringLiteral("...") << false << true;
        QTest::newRow("dont against don't")
            << QStringLiteral("dont") << true << true << false << false << QStringLiteral("don't") << false << false;
        QTest::newRow("empty final, no partial words")
            << QStringLiteral(" \n") << true << false << false << false << QString() << false << true;
        // Here the last partial is empty too, so counting alone would give 0 to 0 and pass.
        // sawPartial is what refuses it: words were heard earlier, so an empty final has lost
        // them.
        QTest::newRow("empty final after partial words")
            << QStringLiteral(" ") << true << true << false << false << QString() << false << false;
        QTest::newRow("ellipsis final, no partial words")
            << QStringLiteral("…") << true << false << false << false << QString() << false << true;
        QTest::newRow("no final") << hw << false << true << false << false << hw << false << false;
        QTest::newRow("recognition failed") << hw << true << true << true << false << hw << false << false;
        QTest::newRow("capture failed") << hw << true << true << false << true << hw << false << false;
        // The final has four words against two and would win on count, but it arrived before the
        // stop and so cannot cover speech up to the end.
        QTest::newRow("final before stop")
            << QStringLiteral("hello world and more") << true << true << false << false << hw << true << false;
    }
    void acceptance()
    {
        QFETCH(QString, text);
        QFETCH(bool, receivedFinal);
        QFETCH(bool, sawPartial);
        QFETCH(bool, recognitionFailed);
        QFETCH(bool, captureFailed);
        QFETCH(QString, partial);
        QFETCH(bool, beforeStop);
        QFETCH(bool, accepted);
        // Four flags stand side by side in this call, so the compiler cannot notice a swapped
        // pair; keep the order in step with the columns.
        QCOMPARE(OnDeviceFinalProof::accepts(
                     text, receivedFinal, sawPartial, recognitionFailed, captureFailed, partial, beforeStop),
            accepted);
    }
};

QUORVIK_TEST_GUILESS_MAIN(tst_OnDeviceFinalProof)

} // namespace OnDeviceFinalProofTests

#include "tst_OnDeviceFinalProof.moc"
