/*
 * Pins down how strictly the StrictJson readers take a value from a JSON object. The optional
 * readers give an empty optional for a missing or null key, and an error for a value of another
 * type. The required Boolean reader tells a missing key from a null one by the kind of error.
 * Bodies go through `object` first, so the readers are given parsed Qt values and not text.
 */
#include "Utilities/StrictJsonDecoding.h"

#include "support/TestEntry.h"

#include <QJsonDocument>
#include <QTest>

namespace StrictJsonDecodingTests {

using namespace quorvik;

namespace {
QJsonObject object(const QByteArray& json)
{
    // Text that does not parse gives an empty object here, so a typo in a row would read as an
    // absent key and not as a parse error.
    return QJsonDocument::fromJson(json).object();
}
} // namespace

class tst_StrictJsonDecoding : public QObject {
    Q_OBJECT
private slots:
    void optionalInt64_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<qint64>("expected"); // -1 with ok: absent
        QTest::newRow("absent") << QByteArray("{}") << true << qint64(-1);
        QTest::newRow("null") << QByteArray(R"({"n":null})") << true << qint64(-1);
        QTest::newRow("whole") << QByteArray(R"({"n":179200})") << true << qint64(179200);
        QTest::newRow("negative") << QByteArray(R"({"n":-5})") << true << qint64(-5);
        QTest::newRow("whole written with a point") << QByteArray(R"({"n":3.0})") << true << qint64(3);
        // 2^63 - 1 has no exact double: the nearest is 2^63, which no longer fits. The row passes
        // only if the number stays an integer from the parser to the result.
        QTest::newRow("largest") << QByteArray(R"({"n":9223372036854775807})") << true
                                 << std::numeric_limits<qint64>::max();
        QTest::newRow("fraction") << QByteArray(R"({"n":1.5})") << false << qint64(0);
        QTest::newRow("beyond 64 bits") << QByteArray(R"({"n":1e300})") << false << qint64(0);
        QTest::newRow("numeric string") << QByteArray(R"({"n":"1"})") << false << qint64(0);
        QTest::newRow("boolean") << QByteArray(R"({"n":true})") << false << qint64(0);
    }
    void optionalInt64()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, ok);
        QFETCH(qint64, expected);
        const auto result = StrictJson::optionalInt64(object(json), QStringLiteral("n"), {});
        QCOMPARE(result.has_value(), ok);
        if (!ok) {
            QCOMPARE(result.error(), DecodingError::typeMismatch(QStringLiteral("Int64"), { QStringLiteral("n") }));
            return;
        }
        // -1 stands for an empty result, so no row can expect a real -1; the negative row uses -5.
        if (expected == -1)
            QCOMPARE(*result, std::nullopt);
        else
            QCOMPARE(*result, std::optional<std::int64_t>(expected));
    }

    void optionalBool()
    {
        const QJsonObject o = object(R"({"t":true,"f":false,"n":null,"s":"true","i":1})");
        QCOMPARE(*StrictJson::optionalBool(o, QStringLiteral("t"), {}), std::optional<bool>(true));
        QCOMPARE(*StrictJson::optionalBool(o, QStringLiteral("f"), {}), std::optional<bool>(false));
        QCOMPARE(*StrictJson::optionalBool(o, QStringLiteral("n"), {}), std::nullopt);
        QCOMPARE(*StrictJson::optionalBool(o, QStringLiteral("missing"), {}), std::nullopt);
        QVERIFY(!StrictJson::optionalBool(o, QStringLiteral("s"), {}));
        QVERIFY(!StrictJson::optionalBool(o, QStringLiteral("i"), {}));

        QCOMPARE(*StrictJson::requiredBool(o, QStringLiteral("f"), {}), false);
        // A missing key is named in the error itself, with an empty path; a null or wrong-typed
        // value carries the key in its path.
        QCOMPARE(StrictJson::requiredBool(o, QStringLiteral("missing"), {}).error(),
            DecodingError::keyNotFound(QStringLiteral("missing"), {}));
        QCOMPARE(StrictJson::requiredBool(o, QStringLiteral("n"), {}).error(),
            DecodingError::valueNotFound(QStringLiteral("Bool"), { QStringLiteral("n") }));
        QCOMPARE(StrictJson::requiredBool(o, QStringLiteral("i"), {}).error(),
            DecodingError::typeMismatch(QStringLiteral("Bool"), { QStringLiteral("i") }));
    }
};

QUORVIK_TEST_GUILESS_MAIN(tst_StrictJsonDecoding)

} // namespace StrictJsonDecodingTests

#include "tst_StrictJsonDecoding.moc"
