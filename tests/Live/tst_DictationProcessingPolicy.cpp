/*
 * Checks that a dictation policy survives the trip to JSON and back, and that decoding refuses
 * malformed input with the right kind of error. The data-driven slots pair a `_data` function,
 * which fills the rows, with a slot that QtTest runs once per row. Encoding is checked through
 * serialized text, not just through the in-memory object, and decoding takes a QJsonObject and
 * yields either a policy or an error whose `kind` separates an absent key, a null and a wrong
 * type.
 */
#include "Live/DictationProcessingPolicy.h"

#include "support/TestEntry.h"

#include <QJsonDocument>
#include <QTest>

namespace DictationProcessingPolicyTests {

using namespace quorvik;

class tst_DictationProcessingPolicy : public QObject {
    Q_OBJECT
private slots:
    void roundTrip_data()
    {
        QTest::addColumn<DictationProcessingPolicy>("policy");
        QTest::newRow("raw") << DictationProcessingPolicy::raw();
        // The repeated "a -> b" is deliberate: both lists must come back with their order and
        // duplicates intact, so a set would not do as storage.
        QTest::newRow("full") << DictationProcessingPolicy { true, true, { "um", "you know" },
            { "C++", "a -> b", "a -> b" } };
        // Switching filler words off must not discard the list. The accented word and the empty
        // string also have to come back unchanged.
        QTest::newRow("filler words kept while off")
            << DictationProcessingPolicy { true, false, { "uh" }, { "\u00e9t\u00e9", "" } };
    }
    void roundTrip()
    {
        QFETCH(DictationProcessingPolicy, policy);
        const QJsonObject json = policy.toJson();
        // QJsonObject returns its keys sorted, so this list is alphabetical. Comparing the whole
        // list also fails if a fifth key is ever written.
        QCOMPARE(json.keys(), (QStringList { "cleanupRequested", "fillerWords", "fillerWordsEnabled", "vocabulary" }));
        // Through text too, as the pending sidecar stores it.
        const QJsonObject reread = QJsonDocument::fromJson(QJsonDocument(json).toJson()).object();
        const auto decoded = DictationProcessingPolicy::fromJson(reread);
        // QVERIFY leaves the slot on failure, so the dereference below is reached only with a
        // value.
        QVERIFY(decoded);
        QCOMPARE(*decoded, policy);
    }

    void rawIsEmpty()
    {
        const auto raw = DictationProcessingPolicy::raw();
        QVERIFY(!raw.cleanupRequested);
        QVERIFY(!raw.fillerWordsEnabled);
        QVERIFY(raw.fillerWords.isEmpty());
        QVERIFY(raw.vocabulary.isEmpty());
    }

    void decodeFails_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<DecodingError::Kind>("kind");
        // Each of the four keys is required: leaving one out is an error, not a default of false
        // or an empty list.
        QTest::newRow("no cleanupRequested")
            << QByteArray(R"({"fillerWordsEnabled":true,"fillerWords":[],"vocabulary":[]})")
            << DecodingError::Kind::keyNotFound;
        QTest::newRow("no fillerWordsEnabled")
            << QByteArray(R"({"cleanupRequested":true,"fillerWords":[],"vocabulary":[]})")
            << DecodingError::Kind::keyNotFound;
        QTest::newRow("no fillerWords") << QByteArray(
            R"({"cleanupRequested":true,"fillerWordsEnabled":true,"vocabulary":[]})")
                                        << DecodingError::Kind::keyNotFound;
        QTest::newRow("no vocabulary") << QByteArray(
            R"({"cleanupRequested":true,"fillerWordsEnabled":true,"fillerWords":[]})")
                                       << DecodingError::Kind::keyNotFound;
        // A key that is present but null is told apart from an absent one: valueNotFound here,
        // keyNotFound above.
        QTest::newRow("null flag") << QByteArray(
            R"({"cleanupRequested":null,"fillerWordsEnabled":true,"fillerWords":[],"vocabulary":[]})")
                                   << DecodingError::Kind::valueNotFound;
        // Numbers and strings are not coerced to a flag, so neither 1 nor "false" decodes.
        QTest::newRow("flag as a number")
            << QByteArray(R"({"cleanupRequested":1,"fillerWordsEnabled":true,"fillerWords":[],"vocabulary":[]})")
            << DecodingError::Kind::typeMismatch;
        QTest::newRow("flag as a string")
            << QByteArray(R"({"cleanupRequested":true,"fillerWordsEnabled":"false","fillerWords":[],"vocabulary":[]})")
            << DecodingError::Kind::typeMismatch;
        QTest::newRow("list as a string")
            << QByteArray(R"({"cleanupRequested":true,"fillerWordsEnabled":true,"fillerWords":"um","vocabulary":[]})")
            << DecodingError::Kind::typeMismatch;
        // The first element is valid and the second is not, so the check has to go through the
        // elements of a list, not stop at its type.
        QTest::newRow("list holding a number") << QByteArray(
            R"({"cleanupRequested":true,"fillerWordsEnabled":true,"fillerWords":[],"vocabulary":["a",2]})")
                                               << DecodingError::Kind::typeMismatch;
        QTest::newRow("null list") << QByteArray(
            R"({"cleanupRequested":true,"fillerWordsEnabled":true,"fillerWords":[],"vocabulary":null})")
                                   << DecodingError::Kind::valueNotFound;
    }
    void decodeFails()
    {
        QFETCH(QByteArray, json);
        QFETCH(DecodingError::Kind, kind);
        const auto decoded = DictationProcessingPolicy::fromJson(QJsonDocument::fromJson(json).object());
        QVERIFY(!decoded);
        QCOMPARE(decoded.error().kind, kind);
    }

    void keyOrderIsFree()
    {
        // The keys come in reverse order with an unknown "extra" among them. Unknown keys are
        // ignored, so an object with added members still decodes.
        const auto decoded = DictationProcessingPolicy::fromJson(
            QJsonDocument::fromJson(R"({"vocabulary":["v"],"fillerWords":["f"],"fillerWordsEnabled":false,)"
                                    R"("cleanupRequested":true,"extra":1})")
                .object());
        QVERIFY(decoded);
        QCOMPARE(*decoded, (DictationProcessingPolicy { true, false, { "f" }, { "v" } }));
    }
};

QUORVIK_TEST_GUILESS_MAIN(tst_DictationProcessingPolicy)

} // namespace DictationProcessingPolicyTests

#include "tst_DictationProcessingPolicy.moc"
