// The dictionary's table client, end to end against the test backend.
#include "Backend/ErrorEnvelope.h"
#include "Vocabulary/VocabularyRemote.h"
#include "support/FakeTokenSource.h"
#include "support/LogCapture.h"
#include "support/TestBackend.h"
#include "support/TestEntry.h"

#include <QCoro/QCoroTask>
#include <QJsonDocument>
#include <QTest>

namespace VocabularyRemoteTests {

using namespace quorvik;
using namespace quorvik::test;

namespace {

const QString table = QStringLiteral("/rest/v1/vocabulary_terms");
// Parsed from capitals while the filter below is in lower case: the id is sent in the form QUuid
// writes, however it was spelled before.
const QUuid someId = QUuid::fromString(QStringLiteral("6F1C9C1E-2A4B-4C3D-8E9F-0A1B2C3D4E5F"));
const QString filter = QStringLiteral("id=eq.6f1c9c1e-2a4b-4c3d-8e9f-0a1b2c3d4e5f");

// Cuts the closing brace off a row with id and term, appends the extra text as it is and closes
// the object again. The extra text must therefore start with a comma; being raw, it can hold nulls
// and wrong types.
QByteArray row(const QString& term, const QByteArray& extra = {})
{
    QByteArray json = QJsonDocument(QJsonObject { { "id", "6f1c9c1e-2a4b-4c3d-8e9f-0a1b2c3d4e5f" }, { "term", term } })
                          .toJson(QJsonDocument::Compact);
    json.chop(1);
    return json + extra + "}";
}

// The backend comes first because the client is built with its address. The token source and the
// HTTP object are declared before the client that uses them.
struct Fixture {
    TestBackend backend;
    BackendHTTP http;
    FakeTokenSource tokens;
    VocabularyRemote remote { backend.url(table), QStringLiteral("anon-key"), tokens, http };
};

// Runs the event loop until the task is done and hands back its result, so the tests read as plain
// calls.
template <typename T> T wait(QCoro::Task<T> task)
{
    return QCoro::waitFor(std::move(task));
}

} // namespace

class tst_VocabularyRemote : public QObject {
    Q_OBJECT
private slots:
    void listRequestAndRows()
    {
        Fixture f;
        // The first row is complete and has a column the client does not know, the second has
        // nulls and no timestamp, and the third has values that cannot be read. None of them may
        // fail the list.
        f.backend.route("GET", table,
            ScriptedReply::json(200,
                "["
                    + row("b",
                        R"(,"is_favorite":true,"created_at":"2024-05-01T10:20:30.5Z","source":"learned","user_id":"u")")
                    + "," + row("a", R"(,"is_favorite":null,"source":null,"replacement":"A")") + ","
                    + row("c", R"(,"created_at":"yesterday","source":"other")") + "]"));
        // A lower bound for rows that get the time of decoding; the second of margin absorbs
        // differences in rounding.
        const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-1);
        const auto terms = wait(f.remote.fetchAll());
        QVERIFY(terms);

        const RecordedRequest r = f.backend.lastRequest("GET", table);
        // The server does the sorting: favourites first, then by term.
        QCOMPARE(r.rawQuery, QStringLiteral("select=*&order=is_favorite.desc,term.asc"));
        QCOMPARE(r.header("apikey"), QByteArray("anon-key"));
        QCOMPARE(r.header("Authorization"), QByteArray("Bearer test-access-token"));
        QCOMPARE(r.header("Content-Type"), QByteArray("application/json"));
        // The Prefer header asks for the written row to be sent back, so it belongs to insert and
        // update and not to a read.
        QVERIFY(!r.headers.contains("Prefer"));
        QVERIFY(r.body.isEmpty());

        QCOMPARE(terms->size(), 3);
        const VocabularyTerm& b = terms->at(0);
        QCOMPARE(b.id, someId);
        QCOMPARE(b.term, QStringLiteral("b"));
        QVERIFY(b.isFavorite);
        QCOMPARE(b.source, VocabularyTermSource::learned);
        // The fraction .5 means half a second, so 500 milliseconds and not 5.
        QCOMPARE(b.createdAt, QDateTime(QDate(2024, 5, 1), QTime(10, 20, 30, 500), Qt::UTC));
        const VocabularyTerm& a = terms->at(1);
        QCOMPARE(a.replacement, std::optional<QString>(QStringLiteral("A")));
        // A null favourite reads as false, and a null source as manual.
        QVERIFY(!a.isFavorite);
        QCOMPARE(a.source, VocabularyTermSource::manual);
        QVERIFY(a.createdAt >= before); // no timestamp: the time of decoding
        // "yesterday" is not a timestamp and is treated like a missing one.
        QVERIFY(terms->at(2).createdAt >= before);
        // An unknown source also falls back to manual, so a new value on the server does not make
        // the list unreadable.
        QCOMPARE(terms->at(2).source, VocabularyTermSource::manual);
    }

    void noTokenSendsNothing()
    {
        Fixture f;
        // A null token stands for being signed out. The call must end before a request is built,
        // so the backend sees nothing.
        f.tokens.token = QString();
        LogCapture log(QStringLiteral("vocabulary-remote"));
        const auto result = wait(f.remote.deleteTerm(someId));
        QVERIFY(!result);
        QCOMPARE(result.error().description(), QStringLiteral("Not signed in"));
        QVERIFY(f.backend.requests().isEmpty());
        QCOMPARE(log.lines(), QStringList { "No access token available" });
    }

    void insertBodies_data()
    {
        QTest::addColumn<QVariant>("replacement");
        // The number is cast to VocabularyTermSource in the test: 0 is manual and 1 is learned.
        QTest::addColumn<int>("source");
        QTest::addColumn<QByteArray>("body");
        // A manual term sends no source, and a replacement that was not given is left out instead
        // of being sent as null.
        QTest::newRow("manual") << QVariant() << 0
                                << QByteArray(R"({"is_favorite":false,"term":"Okapi","user_id":"u-1"})");
        QTest::newRow("manual with replacement")
            << QVariant("OKAPI") << 0
            << QByteArray(R"({"is_favorite":false,"replacement":"OKAPI","term":"Okapi","user_id":"u-1"})");
        // The learned source is the one that is written into the body.
        QTest::newRow("learned") << QVariant() << 1
                                 << QByteArray(
                                        R"({"is_favorite":false,"source":"learned","term":"Okapi","user_id":"u-1"})");
    }
    void insertBodies()
    {
        QFETCH(QVariant, replacement);
        QFETCH(int, source);
        QFETCH(QByteArray, body);
        Fixture f;
        // The reply is an array even for one inserted row, and the client takes its term from
        // there.
        f.backend.route("POST", table, ScriptedReply::json(201, "[" + row("Okapi") + "]"));
        const auto inserted = wait(f.remote.insert(QStringLiteral("Okapi"),
            replacement.isNull() ? std::nullopt : std::optional(replacement.toString()), QStringLiteral("u-1"),
            VocabularyTermSource(source)));
        QVERIFY(inserted);
        QCOMPARE(inserted->term, QStringLiteral("Okapi"));
        const RecordedRequest r = f.backend.lastRequest("POST", table);
        QVERIFY(r.rawQuery.isEmpty());
        // Without this header the server need not return the row, and the insert would have
        // nothing to decode.
        QCOMPARE(r.header("Prefer"), QByteArray("return=representation"));
        QCOMPARE(r.header("apikey"), QByteArray("anon-key"));
        // Parsing and writing the body again puts the keys in alphabetical order, so the expected
        // bodies are sorted and do not depend on the order in which the client sent them.
        QCOMPARE(QJsonDocument(r.json()).toJson(QJsonDocument::Compact), body);
    }

    void updateBodies_data()
    {
        QTest::addColumn<QVariant>("term");
        QTest::addColumn<int>("replacement"); // 0 unset, 1 cleared, 2 "K8s"
        QTest::addColumn<QVariant>("favorite");
        QTest::addColumn<QByteArray>("body");
        // Fields that were not given are missing from the body, so an update of the favourite
        // leaves the term and its replacement alone.
        QTest::newRow("favourite only") << QVariant() << 0 << QVariant(true) << QByteArray(R"({"is_favorite":true})");
        // Clearing a replacement takes an explicit null, as a missing field would mean no change.
        QTest::newRow("term, replacement cleared")
            << QVariant("kube") << 1 << QVariant() << QByteArray(R"({"replacement":null,"term":"kube"})");
        QTest::newRow("term and replacement")
            << QVariant("kube") << 2 << QVariant() << QByteArray(R"({"replacement":"K8s","term":"kube"})");
    }
    void updateBodies()
    {
        QFETCH(QVariant, term);
        QFETCH(int, replacement);
        QFETCH(QVariant, favorite);
        QFETCH(QByteArray, body);
        Fixture f;
        f.backend.route("PATCH", table, ScriptedReply::json(200, "[" + row("kube") + "]"));
        // The outer optional says whether the replacement is to be changed, the inner one what it
        // becomes.
        std::optional<std::optional<QString>> r;
        // Assigning an empty inner optional sets the outer one, which means "clear it". Assigning
        // std::nullopt would empty the outer one and mean "leave it alone".
        if (replacement == 1)
            r = std::optional<QString>();
        else if (replacement == 2)
            r = std::optional<QString>(QStringLiteral("K8s"));
        const auto updated = wait(f.remote.update(someId, term.isNull() ? std::nullopt : std::optional(term.toString()),
            r, favorite.isNull() ? std::nullopt : std::optional(favorite.toBool())));
        QVERIFY(updated);
        const RecordedRequest req = f.backend.lastRequest("PATCH", table);
        // The filter limits the change to one row; a PATCH on the bare table would address more
        // than that.
        QCOMPARE(req.rawQuery, filter);
        QCOMPARE(req.header("Prefer"), QByteArray("return=representation"));
        QCOMPARE(QJsonDocument(req.json()).toJson(QJsonDocument::Compact), body);
    }

    void deleteRequest()
    {
        Fixture f;
        // Queued replies are used up in order, one for each of the three deletes below.
        f.backend.enqueue("DELETE", table, ScriptedReply::empty(204));
        f.backend.enqueue("DELETE", table, ScriptedReply::json(200, QByteArray("[]")));
        f.backend.enqueue("DELETE", table, ScriptedReply::empty(205));
        QVERIFY(wait(f.remote.deleteTerm(someId)));
        QVERIFY(wait(f.remote.deleteTerm(someId)));
        const auto refused = wait(f.remote.deleteTerm(someId));
        QVERIFY(!refused);
        // 205 is a success status in HTTP, but the client accepts the answers it knows, here 204
        // and 200, and reports this one.
        QCOMPARE(refused.error().description(), QStringLiteral("Unexpected response (205)"));
        const RecordedRequest r = f.backend.lastRequest("DELETE", table);
        QCOMPARE(r.rawQuery, filter);
        // The deleted row is not asked for, and the id travels in the filter, not in a body.
        QVERIFY(!r.headers.contains("Prefer"));
        QVERIFY(r.body.isEmpty());
    }

    void emptyAnswers()
    {
        Fixture f;
        // The status says success but no row came back. Insert and update have to return a term,
        // so an empty array becomes an error that names the operation.
        f.backend.route("POST", table, ScriptedReply::json(200, QByteArray("[]")));
        f.backend.route("PATCH", table, ScriptedReply::json(200, QByteArray("[]")));
        const auto inserted = wait(
            f.remote.insert(QStringLiteral("x"), std::nullopt, QStringLiteral("u"), VocabularyTermSource::manual));
        QCOMPARE(inserted.error(), VocabularyError::decodingFailed(QStringLiteral("insert returned no row")));
        // Sets the favourite alone; the two empty optionals leave the term and the replacement
        // unchanged.
        const auto updated = wait(f.remote.update(someId, std::nullopt, std::nullopt, true));
        QCOMPARE(updated.error(), VocabularyError::decodingFailed(QStringLiteral("update matched no row")));
    }

    // Only the table's JSON error shape carries a message, bounded; a gateway's page
    // or text that is not UTF-8 gives none.
    void errorMessages_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<std::optional<QString>>("message");
        // More than 40 KB, as a gateway may send in place of the table's own error.
        const QByteArray page
            = "<html><head><title>502</title></head><body>" + QByteArray(40 * 1024, 'x') + "</body></html>";
        // The ellipsis counts towards the limit: one character less than the maximum is kept, and
        // the ellipsis fills the last place.
        const QString long300 = QString(ErrorEnvelope::maxMessageLength - 1, QLatin1Char('m')) + QChar(0x2026);
        // Three fields can carry the text, and the order is message, then error, then details,
        // whatever their order in the body.
        QTest::newRow("message first") << QByteArray(R"({"message":"m","error":"e","details":"d"})")
                                       << std::optional<QString>("m");
        QTest::newRow("error before details")
            << QByteArray(R"({"details":"d","error":"e"})") << std::optional<QString>("e");
        // A null message counts as missing, so the search goes on to the next field.
        QTest::newRow("details") << QByteArray(R"({"details":"d","message":null})") << std::optional<QString>("d");
        QTest::newRow("long message bounded")
            << QByteArray("{\"message\":\"" + QByteArray(1000, 'm') + "\"}") << std::optional(long300);
        QTest::newRow("none of the three") << QByteArray(R"({"code":"23503"})") << std::optional<QString>();
        // A message of the wrong type is not like a null one: the whole body is rejected, although
        // its error field could be read.
        QTest::newRow("a field of another type")
            << QByteArray(R"({"message":5,"error":"e"})") << std::optional<QString>();
        QTest::newRow("40 KB HTML page") << page << std::optional<QString>();
        QTest::newRow("plain text") << QByteArray("oops") << std::optional<QString>();
        // The length is given because these are raw bytes, not text. Neither 0xff nor 0xfe can
        // occur in UTF-8.
        QTest::newRow("not UTF-8") << QByteArray("\xff\xfe{", 3) << std::optional<QString>();
        QTest::newRow("empty") << QByteArray() << std::optional<QString>();
    }
    void errorMessages()
    {
        QFETCH(QByteArray, body);
        QFETCH(std::optional<QString>, message);
        QCOMPARE(VocabularyRemote::parseErrorMessage(body), message);
    }

    void failures_data()
    {
        QTest::addColumn<ScriptedReply>("reply");
        // The kind is kept as a number in the table and compared as one below.
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("description");
        QTest::addColumn<QString>("logCode");
        QTest::addColumn<QString>("logLine");
        using K = VocabularyError::Kind;
        // The code in the body makes this a duplicate, not the status alone: the next row has the
        // same status with another code and is an ordinary rejection.
        QTest::newRow("409 duplicate") << ScriptedReply::json(
            409, QByteArray(R"({"code":"23505","message":"duplicate key"})"))
                                       << int(K::duplicate) << "That word is already in your Dictionary"
                                       << "409 duplicate"
                                       << "409 — term already exists";
        // The message goes to the user, while the log gets the size of the body, here 31 bytes,
        // and the code.
        QTest::newRow("409 other code") << ScriptedReply::json(409, QByteArray(R"({"code":"23503","message":"fk"})"))
                                        << int(K::invalid) << "Couldn't save that: fk"
                                        << "rejected (4xx)"
                                        << "409 rejected: bytes=31 code=23503";
        // The body has no code field, so the log shows the error text in its place. The
        // description prefers error to details as well.
        QTest::newRow("400 error over details")
            << ScriptedReply::json(400, QByteArray(R"({"details":"x","error":"y"})")) << int(K::invalid)
            << "Couldn't save that: y"
            << "rejected (4xx)"
            << "400 rejected: bytes=27 code=y";
        // Plain text is not taken for a message, so the description falls back to "bad request"
        // and the log reports no code.
        QTest::newRow("422 plain text") << ScriptedReply::text(422, "oops") << int(K::invalid)
                                        << "Couldn't save that: bad request"
                                        << "rejected (4xx)"
                                        << "422 rejected: bytes=4 code=none";
        QTest::newRow("400 empty") << ScriptedReply::empty(400) << int(K::invalid) << "Couldn't save that: bad request"
                                   << "rejected (4xx)"
                                   << "400 rejected: bytes=0 code=none";
        // An expired session has its own wording but stays in the backend kind, whereas 403 and
        // 404 have kinds of their own.
        QTest::newRow("401") << ScriptedReply::empty(401) << int(K::backend) << "Session expired — please sign in again"
                             << "401"
                             << "401 unauthorized";
        QTest::newRow("403") << ScriptedReply::empty(403) << int(K::forbidden) << "That term belongs to another account"
                             << "403"
                             << "403 forbidden — RLS refused the row";
        QTest::newRow("404") << ScriptedReply::empty(404) << int(K::missingTable) << "Vocabulary isn't available yet"
                             << "404"
                             << "404 — vocabulary_terms not reachable";
        // The text of the body must show up neither in the description nor in the log, which has a
        // placeholder instead.
        QTest::newRow("500") << ScriptedReply::text(500, "secret body") << int(K::backend)
                             << "Unexpected response (500)"
                             << "status 500"
                             << "Unexpected status 500: <private>";
        // Seven bytes, two of them impossible in UTF-8: the outcome has to match the readable body
        // above.
        QTest::newRow("500 not UTF-8") << ScriptedReply::text(500, QByteArray("\xff\xfe oops", 7)) << int(K::backend)
                                       << "Unexpected response (500)"
                                       << "status 500"
                                       << "Unexpected status 500: <private>";
        QTest::newRow("400 not UTF-8") << ScriptedReply::text(400, QByteArray("\xff\xfe", 2)) << int(K::invalid)
                                       << "Couldn't save that: bad request"
                                       << "rejected (4xx)"
                                       << "400 rejected: bytes=2 code=none";
        // The status is fine but the shape is not. The path is empty because the mismatch is at
        // the root of the document. The expected text is built with DecodingError, so its wording
        // is not fixed here.
        QTest::newRow("object instead of array")
            << ScriptedReply::json(200, QByteArray(R"({"id":"x"})")) << int(K::backend)
            << "Couldn't read response: " + DecodingError::typeMismatch("Array", {}).description() << "decoding failed"
            << "Decode failed: " + DecodingError::typeMismatch("Array", {}).description() + " body=<private>";
        // The path leads to element 0 and its field "term". One field of the wrong type fails the
        // whole list, unlike an unknown source or an unreadable time.
        QTest::newRow("numeric term") << ScriptedReply::json(
            200, QByteArray(R"([{"id":"6f1c9c1e-2a4b-4c3d-8e9f-0a1b2c3d4e5f","term":5}])"))
                                      << int(K::backend)
                                      << "Couldn't read response: "
                + DecodingError::typeMismatch("String", { 0, QStringLiteral("term") }).description()
                                      << "decoding failed"
                                      << "Decode failed: "
                + DecodingError::typeMismatch("String", { 0, QStringLiteral("term") }).description()
                + " body=<private>";
        // The connection closes without a status, so the description comes from the network error
        // and not from a reply.
        QTest::newRow("dropped connection")
            << ScriptedReply::drop() << int(K::backend)
            << "Network error: " + NetworkError::describe(NetworkError::NetworkConnectionLost) << "network error"
            << "Network error: " + NetworkError::describe(NetworkError::NetworkConnectionLost);
    }
    void failures()
    {
        QFETCH(ScriptedReply, reply);
        QFETCH(int, kind);
        QFETCH(QString, description);
        QFETCH(QString, logCode);
        QFETCH(QString, logLine);
        Fixture f;
        f.backend.route("GET", table, reply);
        LogCapture log(QStringLiteral("vocabulary-remote"));
        const auto result = wait(f.remote.fetchAll());
        QVERIFY(!result);
        QCOMPARE(int(result.error().kind), kind);
        QCOMPARE(result.error().description(), description);
        QCOMPARE(result.error().logCode(), logCode);
        // Exactly one line: the failure is logged once on its way to the caller.
        QCOMPARE(log.lines(), QStringList { logLine });
        // A failed request is never repeated, a dropped connection included.
        QCOMPARE(f.backend.requests().size(), 1);
    }

    // The body of an unexpected status is carried as text, and only when it is UTF-8.
    void unexpectedStatusCarriesBody()
    {
        Fixture f;
        // Two replies in a queue: the first fetch gets the readable body and the second the one
        // that is not UTF-8.
        f.backend.enqueue("GET", table, ScriptedReply::text(500, "secret body"));
        f.backend.enqueue("GET", table, ScriptedReply::text(500, QByteArray("\xff\xfe oops", 7)));
        // The caller gets the body inside the error, although the description and the log leave it
        // out, as the rows for status 500 in failures_data show.
        QCOMPARE(wait(f.remote.fetchAll()).error(), VocabularyError::unexpectedStatus(500, "secret body"));
        // Bytes that are not UTF-8 are dropped as a whole and not converted with replacement
        // characters, so the error carries an empty string.
        QCOMPARE(wait(f.remote.fetchAll()).error(), VocabularyError::unexpectedStatus(500, QString()));
    }
};

QUORVIK_TEST_GUILESS_MAIN(tst_VocabularyRemote)

} // namespace VocabularyRemoteTests

#include "tst_VocabularyRemote.moc"
