// The clean-up answer: strict and lenient keys, the trace id rule, and its validation.
#include "Transcription/CleanupResponse.h"
#include "Transcription/CleanupResponseValidation.h"

#include "support/TestEntry.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

namespace CleanupResponseTests {

using namespace quorvik;

namespace {

// A marker, not data: with() takes it to mean "drop this key". A test can therefore not use this
// string as a real value.
const QString removed = QStringLiteral("<removed>");

// The baseline that passes validation against the default request(). raw equals that request's
// text, and text differs from it by the dropped "um", a capital and a full stop. Change the
// sentence here and in request() together.
QJsonObject good()
{
    return { { "text", "So I went to the store." }, { "raw", "um so I went to the store" }, { "cleaned", true },
        { "ai_succeeded", true }, { "finish_reason", "stop" }, { "truncated", false } };
}

// base is taken by value and good() is built anew for each call, so edits do not leak between
// rows. with({}) gives the baseline unchanged.
QByteArray with(std::initializer_list<std::pair<QString, QJsonValue>> changes, QJsonObject base = good())
{
    for (const auto& [k, v] : changes) {
        if (v == QJsonValue(removed))
            base.remove(k);
        else
            base.insert(k, v);
    }
    return QJsonDocument(base).toJson(QJsonDocument::Compact);
}

CleanupResponse decoded(const QByteArray& json)
{
    auto r = CleanupResponse::decode(json);
    // QVERIFY returns without a value and so cannot be used in a function with a result. qFatal
    // ends the whole test program, so pass only JSON that is meant to decode.
    if (!r)
        qFatal("fixture does not decode: %s", json.constData());
    return *r;
}

CleanupRequest request(const QString& text = QStringLiteral("um so I went to the store"), bool fillers = true,
    QStringList words = { QStringLiteral("um") })
{
    return CleanupRequest({ .text = text, .fillerWordsEnabled = fillers, .fillerWords = std::move(words) });
}

} // namespace

class tst_CleanupResponse : public QObject {
    Q_OBJECT
private slots:
    void decoding_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("decodes");
        QTest::newRow("good") << with({}) << true;
        QTest::newRow("no cleaned") << with({ { "cleaned", removed } }) << false;
        // raw is a strict key: null fails the decoding, as does a missing "cleaned".
        QTest::newRow("raw null") << with({ { "raw", QJsonValue::Null } }) << false;
        QTest::newRow("ai_succeeded a string") << with({ { "ai_succeeded", "yes" } }) << false;
        // 0 is not read as false; a strict key of the wrong type fails the whole answer.
        QTest::newRow("truncated a number") << with({ { "truncated", 0 } }) << false;
        // Null is allowed for this key, while the string in the row above is not.
        QTest::newRow("ai_succeeded null") << with({ { "ai_succeeded", QJsonValue::Null } }) << true;
        // A lenient key of the wrong type is ignored, and the rest of the answer still decodes.
        QTest::newRow("lenient keys of other types") << with({ { "retainRecording", "true" }, { "timeToTextMs", "640" },
            { "no_content", 1 }, { "integrity_verified", "true" }, { "recordingUploadUrl", 3 } })
                                                     << true;
        // The fraction is not rounded: the time is absent, as the checks in decoding() expect.
        QTest::newRow("timeToTextMs with a fraction") << with({ { "timeToTextMs", 640.5 } }) << true;
    }
    void decoding()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, decodes);
        const auto r = CleanupResponse::decode(json);
        QCOMPARE(r.has_value(), decodes);
        // Each row that decodes must leave the lenient fields at their defaults. A row with a
        // usable lenient value would fail here; it belongs in lenientValuesOfTheRightType().
        if (r) {
            QCOMPARE(r->retainRecording, false);
            QCOMPARE(r->timeToTextMs, std::nullopt);
            QCOMPARE(r->noContent, std::nullopt);
            QCOMPARE(r->integrityVerified, std::nullopt);
            QCOMPARE(r->recordingUploadUrl, std::nullopt);
            QCOMPARE(r->callTrace, std::nullopt);
        }
    }

    void lenientValuesOfTheRightType()
    {
        // Strings are trimmed first, and one that is then empty counts as absent: the object key
        // of two spaces gives no value.
        const auto r = decoded(with(
            { { "retainRecording", true }, { "recordingUploadUrl", " https://s/u \n" }, { "recordingObjectKey", "  " },
                { "timeToTextMs", 640 }, { "no_content", false }, { "integrity_verified", true } }));
        QVERIFY(r.retainRecording);
        QCOMPARE(r.recordingUploadUrl, std::optional<QString>("https://s/u"));
        QCOMPARE(r.recordingObjectKey, std::nullopt);
        QCOMPARE(r.timeToTextMs, std::optional<std::int64_t>(640));
        QCOMPARE(r.noContent, std::optional(false));
        QCOMPARE(r.integrityVerified, std::optional(true));
    }

    void traceId_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("expected"); // empty: absent
        // With two usable ids, the camel-case key wins.
        QTest::newRow("traceId") << with({ { "traceId", "a-1" }, { "trace_id", "b-2" } }) << "a-1";
        QTest::newRow("only trace_id") << with({ { "trace_id", "b-2" } }) << "b-2";
        QTest::newRow("space refused, snake used") << with({ { "traceId", "a 1" }, { "trace_id", "b-2" } }) << "b-2";
        QTest::newRow("underscore refused") << with({ { "traceId", "a_1" } }) << "";
        QTest::newRow("65 letters refused") << with({ { "traceId", QString(65, u'a') } }) << "";
        // 64 is the longest length taken; the row above is one over.
        QTest::newRow("64 letters taken") << with({ { "traceId", QString(64, u'a') } }) << QString(64, u'a');
        QTest::newRow("empty refused") << with({ { "traceId", "" } }) << "";
        // Unlike the upload URL, the id is not trimmed, so the leading space gets it refused.
        QTest::newRow("not trimmed") << with({ { "traceId", " a" } }) << "";
        // A number is not turned into text; the snake-case key is used as if traceId were missing.
        QTest::newRow("a number") << with({ { "traceId", 12 }, { "trace_id", "c" } }) << "c";
    }
    void traceId()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, expected);
        QCOMPARE(decoded(json).traceId, expected.isEmpty() ? std::nullopt : std::optional<QString>(expected));
    }

    void verifiedCompletion()
    {
        QVERIFY(decoded(with({})).hasVerifiedAICompletion());
        // A missing "truncated" is not taken to mean false: the proof needs the key itself. "stop"
        // must also match in case.
        QVERIFY(!decoded(with({ { "truncated", removed } })).hasVerifiedAICompletion());
        QVERIFY(!decoded(with({ { "finish_reason", "STOP" } })).hasVerifiedAICompletion());
        QVERIFY(!decoded(with({ { "ai_succeeded", removed } })).hasVerifiedAICompletion());
    }

    void validation_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<CleanupRequest>("request");
        QTest::addColumn<std::optional<CleanupRejectionReason>>("reason");
        using R = std::optional<CleanupRejectionReason>;
        QTest::newRow("accepted") << with({}) << request() << R();
        // text and raw are those of the baseline, so the missing key alone causes the refusal.
        QTest::newRow("no truncated: proof missing, however good")
            << with({ { "truncated", removed } }) << request() << R(CleanupRejectionReason::aiProofMissing);
        // The ends are trimmed before raw is compared with the request's text. The next two rows
        // show that case and inner spaces must match exactly.
        QTest::newRow("raw differs by outer space only")
            << with({ { "raw", "  um so I went to the store\n" } }) << request() << R();
        QTest::newRow("raw differs in case")
            << with({ { "raw", "Um so I went to the store" } }) << request() << R(CleanupRejectionReason::rawMismatch);
        QTest::newRow("raw with a doubled inner space")
            << with({ { "raw", "um so I went  to the store" } }) << request() << R(CleanupRejectionReason::rawMismatch);
        // Both checks would fail here, which pins their order: raw is compared before the words of
        // the text.
        QTest::newRow("raw mismatch wins over integrity") << with({ { "raw", "other" }, { "text", "nothing alike" } })
                                                          << request() << R(CleanupRejectionReason::rawMismatch);
        // raw still matches, so the integrity check is reached, and "to the store" is lost.
        QTest::newRow("words lost") << with({ { "text", "So I went." } }) << request()
                                    << R(CleanupRejectionReason::integrity);
        // An empty list does not mean that there are no fillers: "uh" may be dropped although the
        // request does not name it.
        QTest::newRow("fillers on, empty list: the four default fillers")
            << with({ { "raw", "uh so I went to the store" } }) << request("uh so I went to the store", true, {})
            << R();
        // The list names "um", but with the switch off it has no effect. Dropping three of nine
        // words is then a loss.
        QTest::newRow("fillers off: nothing may be dropped freely")
            << with({ { "raw", "um um um so I went to the store" } })
            << request("um um um so I went to the store", false, { "um" }) << R(CleanupRejectionReason::integrity);
    }
    void validation()
    {
        QFETCH(QByteArray, json);
        QFETCH(CleanupRequest, request);
        QFETCH(std::optional<CleanupRejectionReason>, reason);
        const CleanupResponse r = decoded(json);
        QCOMPARE(CleanupResponseValidation::rejectionReason(r, request), reason);
        // accepts() must agree with rejectionReason() in each row: true exactly when there is no
        // reason.
        QCOMPARE(CleanupResponseValidation::accepts(r, request), !reason.has_value());
    }

    void generatedTextIsReturnedTrimmed()
    {
        // Takes bare text with no answer around it, so no raw or completion proof is involved. The
        // text is held against the request's own words.
        QCOMPARE(CleanupResponseValidation::validatedGeneratedText("\n  So I went to the store.  ", request()),
            std::optional<QString>("So I went to the store."));
        // A failed check gives no value; it does not fall back to the request's text.
        QCOMPARE(
            CleanupResponseValidation::validatedGeneratedText("Something else entirely.", request()), std::nullopt);
    }
};

QUORVIK_TEST_GUILESS_MAIN(tst_CleanupResponse)

} // namespace CleanupResponseTests

#include "tst_CleanupResponse.moc"
