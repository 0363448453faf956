// The strict reader the backend's answers and the pending captures' sidecars are read
// with: what a malformed body gives, and that the first wrong key is the one named.
#include "Utilities/StrictJsonReader.h"

#include "support/TestEntry.h"

#include <QTest>

namespace StrictJsonReaderTests {

using namespace quorvik;

namespace {

// What `read` fills, key by key. `count` and `on` come out empty both for a missing key and for
// null, so a caller cannot tell the two apart.
struct Record {
    QString name;
    std::optional<std::int64_t> count;
    std::optional<bool> on;
};

// A record of a required string, an optional number and an optional Boolean, read in
// that order, with a rule of its own: the count is never negative.
tl::expected<Record, DecodingError> read(const QByteArray& body)
{
    using namespace StrictJson;
    // The steps below run on without an early return, and the first error met is the one reported.
    // The order of the steps therefore decides which wrong key is named.
    StrictJsonReader json(body);
    Record r;
    json.take(r.name, requiredString(json.object(), QStringLiteral("name"), {}));
    json.take(r.count, optionalInt64(json.object(), QStringLiteral("count"), {}));
    // `count` is tested for a value first, as it is empty when the key is absent or null. With
    // {"name":2,"count":-1} the error for `name` came first, and it is the one reported although
    // count breaks this rule too.
    if (r.count && *r.count < 0)
        json.fail(DecodingError::dataCorrupted({ QStringLiteral("count") }));
    json.take(r.on, optionalBool(json.object(), QStringLiteral("on"), {}));
    // Gives the record only if no step failed; otherwise the first error comes back and the partly
    // filled record is dropped.
    return json.result(std::move(r));
}

} // namespace

class tst_StrictJsonReader : public QObject {
    Q_OBJECT
private slots:
    void malformedBodies_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<DecodingError>("error");
        // Two ways a body fails before any key is read: it is no document at all, or it is a
        // document whose root is not an object.
        const DecodingError notJson = DecodingError::dataCorrupted();
        const DecodingError notAnObject = DecodingError::typeMismatch(QStringLiteral("Dictionary"), {});
        QTest::newRow("empty") << QByteArray() << notJson;
        // The closing brace is missing. `name` itself is complete, but nothing is taken from a
        // body that does not parse as a whole.
        QTest::newRow("cut short") << QByteArray(R"({"name":"a")") << notJson;
        QTest::newRow("trailing comma") << QByteArray(R"({"name":"a",})") << notJson;
        QTest::newRow("not JSON") << QByteArray("name=a") << notJson;
        QTest::newRow("an array") << QByteArray(R"([{"name":"a"}])") << notAnObject;
        // Qt's parser takes only an object or an array as a document.
        QTest::newRow("a string") << QByteArray(R"("a")") << notJson;
        QTest::newRow("a number") << QByteArray("3") << notJson;
        QTest::newRow("null") << QByteArray("null") << notJson;
        QTest::newRow("required key missing")
            << QByteArray(R"({"count":1})") << DecodingError::keyNotFound(QStringLiteral("name"), {});
        QTest::newRow("required key null")
            << QByteArray(R"({"name":null})") << DecodingError::valueNotFound(QStringLiteral("String"), { "name" });
        QTest::newRow("required key of another type")
            << QByteArray(R"({"name":1})") << DecodingError::typeMismatch(QStringLiteral("String"), { "name" });
        QTest::newRow("optional key of another type") << QByteArray(R"({"name":"a","on":"yes"})")
                                                      << DecodingError::typeMismatch(QStringLiteral("Bool"), { "on" });
        // Two keys are wrong: 1.5 is not whole and "yes" is no Boolean. `count` is read first, so
        // its Int64 error is kept over the later one.
        QTest::newRow("the first wrong key is named")
            << QByteArray(R"({"name":"a","count":1.5,"on":"yes"})")
            << DecodingError::typeMismatch(QStringLiteral("Int64"), { "count" });
        // -1 decodes well as a number and fails in the check straight after it. With that check at
        // the end of `read`, `on` would be named instead.
        QTest::newRow("a rule of the record's own, before a later wrong key")
            << QByteArray(R"({"name":"a","count":-1,"on":"yes"})") << DecodingError::dataCorrupted({ "count" });
        QTest::newRow("a wrong key before the record's rule") << QByteArray(
            R"({"name":2,"count":-1})") << DecodingError::typeMismatch(QStringLiteral("String"), { "name" });
    }
    void malformedBodies()
    {
        QFETCH(QByteArray, body);
        QFETCH(DecodingError, error);
        const auto record = read(body);
        QVERIFY(!record);
        QCOMPARE(record.error(), error);
    }

    void aGoodBodyReadsEveryKey()
    {
        // An unknown key does no harm, and a false Boolean is a value, not an empty optional.
        const auto full = read(R"({"name":"a","count":3,"on":false,"unknown":[1]})");
        QVERIFY(full);
        QCOMPARE(full->name, QStringLiteral("a"));
        QCOMPARE(full->count, std::optional<std::int64_t>(3));
        QCOMPARE(full->on, std::optional(false));
        // An empty string satisfies the required key; a null `count` and an absent `on` both come
        // out empty.
        const auto bare = read(R"({"name":"","count":null})");
        QVERIFY(bare);
        QCOMPARE(bare->count, std::nullopt);
        QCOMPARE(bare->on, std::nullopt);
    }
};

QUORVIK_TEST_GUILESS_MAIN(tst_StrictJsonReader)

} // namespace StrictJsonReaderTests

#include "tst_StrictJsonReader.moc"
