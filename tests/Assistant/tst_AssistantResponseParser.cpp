/*
 * Feeds reply bodies to the response parser and compares what comes back. A good body becomes an
 * answer with its usable sources, or an action with its URL. A bad one fails in one of two ways: a
 * DecodingError when the JSON or its shape cannot be read, or an AssistantError when it reads well
 * but its content cannot be used. The failure table checks which of the two it is, and the message
 * text for the second.
 */
#include "Assistant/AssistantResponseParser.h"

#include "support/TestEntry.h"

#include <QTest>

namespace AssistantResponseParserTests {

using namespace quorvik;
using Failure = AssistantResponseParser::Failure;

namespace {

// JSON written with single quotes, for readable tables.
QByteArray json(const char* text)
{
    // Every single quote is replaced, so no text in these tables can contain an apostrophe.
    return QByteArray(text).replace('\'', '"');
}

// Builds an expected source. The title is taken as given, so the tables must spell it already
// trimmed.
AssistantSource source(const char* title, const char* url)
{
    return { QString::fromUtf8(title), QUrl(QString::fromUtf8(url)) };
}

} // namespace

class tst_AssistantResponseParser : public QObject {
    Q_OBJECT
private slots:
    // clang-format off
    void results_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<AssistantResult>("expected");
        // The doubled backslash leaves \n for the JSON reader, which turns it into a line break
        // that trimming then removes.
        QTest::newRow("trimmed answer, no sources")
            << json("{'kind':'answer','text':'  It is noon. \\n'}") << AssistantResult::answer("It is noon.");
        QTest::newRow("null sources") << json("{'kind':'answer','text':'Noon','sources':null}")
                                      << AssistantResult::answer("Noon");
        // A blank title costs only its own entry. The first and third sources stay, in their
        // order.
        QTest::newRow("blank middle title dropped")
            << json("{'kind':'answer','text':'A','sources':[{'title':'One','url':'https://a.example/1'},"
                   "{'title':'   ','url':'https://a.example/2'},{'title':'Three','url':'https://a.example/3'}]}")
            << AssistantResult::answer(
                   "A", { source("One", "https://a.example/1"), source("Three", "https://a.example/3") });
        QTest::newRow("titles trimmed") << json("{'kind':'answer','text':'A','sources':[{'title':' \\nOne\\t','url':'https://a.example/1'}]}")
                                        << AssistantResult::answer("A", { source("One", "https://a.example/1") });
        // Of four sources only the last survives. The others have a script scheme, no host, or a
        // user name, and none of them makes the reply fail.
        QTest::newRow("unsafe sources dropped")
            << json("{'kind':'answer','text':'A','sources':[{'title':'js','url':'javascript:void0'},"
                          "{'title':'no host','url':'https:///x'},{'title':'user','url':'https://me@a.example/'},"
                          "{'title':'ok','url':'http://a.example/'}]}")
            << AssistantResult::answer("A", { source("ok", "http://a.example/") });
    QTest::newRow("action ignores sources")
        << json("{'kind':'action','text':'Opening','url':'https://www.youtube.com/results?search_query=x',"
                      "'sources':[{'title':'One','url':'https://a.example/1'}]}")
        << AssistantResult::action("Opening", QUrl("https://www.youtube.com/results?search_query=x"));
    // Decoding passes any valid action URL on. The executor applies the action policy when the URL
    // is to be opened, and that is where this host is refused.
    QTest::newRow("action URL not checked here")
        << json("{'kind':'action','text':'Opening','url':'https://evil.example/'}")
        << AssistantResult::action("Opening", QUrl("https://evil.example/"));
    QTest::newRow("answer ignores url") << json("{'kind':'answer','text':'A','url':'https://a.example/'}")
                                        << AssistantResult::answer("A");
} void results()
{
    QFETCH(QByteArray, body);
    QFETCH(AssistantResult, expected);
    const auto result = AssistantResponseParser::decode(body);
    // Must come before the dereference below, since a failed decode holds no result.
    QVERIFY(result);
    QCOMPARE(*result, expected);
}

void failures_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("decoderError");
    QTest::addColumn<QString>("description"); // of the Ask error
    // An explicit null is treated like an absent url. Both give the parser's own message and not a
    // decoder error.
    QTest::newRow("action url null") << json("{'kind':'action','text':'Go','url':null}") << false
                                     << "Couldn't read the answer: Missing action URL";
    QTest::newRow("action without url") << json("{'kind':'action','text':'Go'}") << false
                                        << "Couldn't read the answer: Missing action URL";
    // The kind is matched with case, so "Answer" is unknown.
    QTest::newRow("kind capitalised") << json("{'kind':'Answer','text':'A'}") << false
                                      << "Couldn't read the answer: Unknown response kind";
    QTest::newRow("blank text") << json("{'kind':'answer','text':' \\n '}") << false
                                << "The assistant returned no answer";
    // The text is checked before the kind. Otherwise this body would report an unknown response
    // kind.
    QTest::newRow("empty text, other kind")
        << json("{'kind':'other','text':''}") << false << "The assistant returned no answer";
    // Text that is absent is a fault of shape, while blank text above is an empty answer.
    QTest::newRow("no text") << json("{'kind':'answer'}") << true << QString();
    QTest::newRow("source without url") << json("{'kind':'answer','text':'A','sources':[{'title':'One'}]}")
                                        << true << QString();
    QTest::newRow("source without title")
        << json("{'kind':'answer','text':'A','sources':[{'url':'https://a.example/'}]}") << true << QString();
    // The space in the host makes the URL invalid, and that fails the whole reply. An unsafe but
    // well-formed URL is merely dropped.
    QTest::newRow("source url not a URL")
        << json("{'kind':'answer','text':'A','sources':[{'title':'x','url':'http://a b/'}]}") << true
        << QString();
    // An empty string is present but is not a URL, so it ends as a decoder error, unlike null or a
    // missing key.
    QTest::newRow("action url empty") << json("{'kind':'action','text':'Go','url':''}") << true << QString();
    QTest::newRow("not json") << QByteArray("<html>") << true << QString();
    QTest::newRow("kind not text") << json("{'kind':1,'text':'A'}") << true << QString();
}
void failures()
{
    QFETCH(QByteArray, body);
    QFETCH(bool, decoderError);
    QFETCH(QString, description);
    const auto result = AssistantResponseParser::decode(body);
    QVERIFY(!result);
    // A mismatch ends the test function here, so std::get below always finds an AssistantError.
    // Rows with a decoder error leave the description empty and it is not compared.
    QCOMPARE(std::holds_alternative<DecodingError>(result.error()), decoderError);
    if (!decoderError)
        QCOMPARE(std::get<AssistantError>(result.error()).description(), description);
}
}
;

QUORVIK_TEST_GUILESS_MAIN(tst_AssistantResponseParser)

} // namespace AssistantResponseParserTests

#include "tst_AssistantResponseParser.moc"
