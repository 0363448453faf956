/*
 * Covers the JSON form of a source list and the comparison of results. Encoding writes a compact
 * array of title and url pairs, and decoding it gives back an equal list. Decoding trims titles
 * and skips keys it does not know, but it returns either the whole list or nothing. Results are
 * equal only when both their case, answer or action, and their contents match.
 */
#include "Assistant/AssistantResult.h"

#include "support/TestEntry.h"

#include <QJsonDocument>
#include <QtTest>

namespace AssistantResultTests {

using namespace quorvik;

class tst_AssistantResult : public QObject {
    Q_OBJECT
private slots:
    void writesBothKeysWithTheAbsoluteUrl()
    {
        // The samples carry what could get lost on the way: a query and a fragment, a letter
        // outside ASCII, and quotes that need escaping.
        const QList<AssistantSource> sources {
            { QStringLiteral("Docs"), QUrl(QStringLiteral("https://example.com/a?b=1#c")) },
            { QStringLiteral("Zürich \"quoted\""), QUrl(QStringLiteral("http://example.org/")) },
        };
        const QByteArray json = AssistantSource::encodeList(sources);
        // Compares exact bytes, so the key order, the lack of spaces and the unescaped UTF-8 "ü"
        // are all fixed.
        QCOMPARE(json,
            QByteArray("[{\"title\":\"Docs\",\"url\":\"https://example.com/a?b=1#c\"},"
                       "{\"title\":\"Zürich \\\"quoted\\\"\",\"url\":\"http://example.org/\"}]"));
        QCOMPARE(AssistantSource::decodeList(json).value(), sources);
        QCOMPARE(AssistantSource::encodeList({}), QByteArray("[]"));
    }

    void readsTrimmedTitlesAndIgnoresOtherKeys()
    {
        // The title ends in an escaped U+2029, a paragraph separator, which trimming removes like
        // ordinary white space.
        const auto read = AssistantSource::decodeList(
            QByteArray("[{\"title\":\"  \\n Title\\u2029 \",\"url\":\"https://a.example/x\",\"rank\":3}]"));
        QVERIFY(read);
        QCOMPARE(read->size(), 1);
        QCOMPARE(read->at(0).title, QStringLiteral("Title"));
        QCOMPARE(read->at(0).url, QUrl(QStringLiteral("https://a.example/x")));
    }

    void refusesTheWholeListForOneBadSource_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::newRow("not JSON") << QByteArray("[{");
        QTest::newRow("not an array") << QByteArray("{\"title\":\"a\",\"url\":\"https://a\"}");
        // The first source is fine and the second has no url, yet the result is an error and not a
        // list of one.
        QTest::newRow("no url") << QByteArray("[{\"title\":\"a\",\"url\":\"https://a\"},{\"title\":\"b\"}]");
        QTest::newRow("no title") << QByteArray("[{\"url\":\"https://a\"}]");
        QTest::newRow("url not a string") << QByteArray("[{\"title\":\"a\",\"url\":5}]");
        QTest::newRow("title null") << QByteArray("[{\"title\":null,\"url\":\"https://a\"}]");
        QTest::newRow("empty url") << QByteArray("[{\"title\":\"a\",\"url\":\"\"}]");
        // The space makes the host invalid, so the string is not accepted as a URL.
        QTest::newRow("url with a space") << QByteArray("[{\"title\":\"a\",\"url\":\"https://a b/\"}]");
        QTest::newRow("element not an object") << QByteArray("[\"https://a\"]");
    }
    void refusesTheWholeListForOneBadSource()
    {
        QFETCH(QByteArray, json);
        QVERIFY(!AssistantSource::decodeList(json));
    }

    void resultsCompareByCaseAndPayload()
    {
        const AssistantSource s { QStringLiteral("t"), QUrl(QStringLiteral("https://a/")) };
        const auto answer = AssistantResult::answer(QStringLiteral("x"), { s });
        QVERIFY(answer.isAnswer());
        QCOMPARE(answer.asAnswer()->sources, QList<AssistantSource> { s });
        QVERIFY(answer == AssistantResult::answer(QStringLiteral("x"), { s }));
        // The text is the same and only the sources differ, which is enough to make the answers
        // unequal.
        QVERIFY(answer != AssistantResult::answer(QStringLiteral("x")));
        const auto action = AssistantResult::action(QStringLiteral("x"), s.url);
        // Asking an action for its answer part gives a null value, so callers can test the case
        // that way.
        QVERIFY(action.isAction() && !action.asAnswer());
        QCOMPARE(action.text(), QStringLiteral("x"));
        // Both hold the text "x", so the difference comes from the case and its contents.
        QVERIFY(action != answer);
    }
};

QUORVIK_TEST_GUILESS_MAIN(tst_AssistantResult)

} // namespace AssistantResultTests

#include "tst_AssistantResult.moc"
