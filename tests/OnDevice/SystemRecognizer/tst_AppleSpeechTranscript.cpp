/*
 * Runs two static text functions through tables of input and expected output: one joins two pieces
 * of a transcript, the other tidies the white space inside a text. Qt Test calls each test slot
 * once per row of the slot with the same name plus "_data", and the columns are fetched by name.
 * Joining expects one space between two non-empty pieces unless white space already stands at the
 * seam, while normalizing expects each run of white space to become one plain space and both ends
 * to be bare.
 */
#include "OnDevice/SystemRecognizer/AppleSpeechTranscript.h"

#include "support/TestEntry.h"

#include <QTest>

namespace AppleSpeechTranscriptTests {

using namespace quorvik;

class tst_AppleSpeechTranscript : public QObject {
    Q_OBJECT
private slots:
    void join_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<QString>("expected");

        // A space is due only between two non-empty pieces, so "" and "abc" give "abc" with
        // nothing in front.
        QTest::newRow("empty first") << QString() << QStringLiteral("abc") << QStringLiteral("abc");
        QTest::newRow("empty second") << QStringLiteral("abc") << QString() << QStringLiteral("abc");
        QTest::newRow("both empty") << QString() << QString() << QString();
        QTest::newRow("a space between") << QStringLiteral("abc") << QStringLiteral("def") << QStringLiteral("abc def");
        QTest::newRow("first ends in a space")
            << QStringLiteral("abc ") << QStringLiteral("def") << QStringLiteral("abc def");
        QTest::newRow("second starts with a space")
            << QStringLiteral("abc") << QStringLiteral(" def") << QStringLiteral("abc def");
        QTest::newRow("line break kept, no space")
            << QStringLiteral("abc\n") << QStringLiteral("def") << QStringLiteral("abc\ndef");
        // The pair must come through whole and with no space added after it.
        QTest::newRow("CR LF is one character")
            << QStringLiteral("abc\r\n") << QStringLiteral("def") << QStringLiteral("abc\r\ndef");
        QTest::newRow("tab") << QStringLiteral("abc") << QStringLiteral("\tdef") << QStringLiteral("abc\tdef");
        // The no-break space counts as the separator and stays as it is; normalized, in contrast,
        // turns it into a plain space.
        QTest::newRow("no-break space is white space")
            << QStringLiteral("abc\u00a0") << QStringLiteral("def") << QStringLiteral("abc\u00a0def");
        QTest::newRow("ideographic space is white space")
            << QStringLiteral("abc") << QStringLiteral("\u3000def") << QStringLiteral("abc\u3000def");
        // The last character is "e" with its accent, not the accent alone.
        QTest::newRow("combining mark at the seam")
            << QStringLiteral("cafe\u0301") << QStringLiteral("ok") << QStringLiteral("cafe\u0301 ok");
        // U+1F44D takes two UTF-16 units in a QString, so the last unit before the seam is only
        // half a character.
        QTest::newRow("emoji at the seam")
            << QStringLiteral("fine \U0001F44D") << QStringLiteral("yes") << QStringLiteral("fine \U0001F44D yes");
        // Despite its name, Unicode does not class U+200B as white space, so a plain space still
        // follows it.
        QTest::newRow("zero-width space is not white space")
            << QStringLiteral("abc\u200b") << QStringLiteral("def") << QStringLiteral("abc\u200b def");
    }
    void join()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(QString, expected);
        QCOMPARE(AppleSpeechTranscript::join(a, b), expected);
    }

    void normalized_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");

        QTest::newRow("spaces") << QStringLiteral("  hello   world  ") << QStringLiteral("hello world");
        // Four characters in a row, tab, CR, LF and LF, shrink to one space, and the final line
        // feed goes.
        QTest::newRow("tabs and line breaks")
            << QStringLiteral("hello\t\r\n\nworld\n") << QStringLiteral("hello world");
        QTest::newRow("only white space") << QStringLiteral(" \t\n\u00a0\u2028 ") << QString();
        QTest::newRow("empty") << QString() << QString();
        QTest::newRow("unchanged") << QStringLiteral("Hello, world!") << QStringLiteral("Hello, world!");
        QTest::newRow("Unicode spaces between words")
            << QStringLiteral("a\u00a0\u2003b\u3000c") << QStringLiteral("a b c");
        QTest::newRow("combining marks and emoji stay")
            << QStringLiteral(" cafe\u0301  \U0001F44D ") << QStringLiteral("cafe\u0301 \U0001F44D");
    }
    void normalized()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(AppleSpeechTranscript::normalized(text), expected);
    }
};

QUORVIK_TEST_APPLESS_MAIN(tst_AppleSpeechTranscript)

} // namespace AppleSpeechTranscriptTests

#include "tst_AppleSpeechTranscript.moc"
