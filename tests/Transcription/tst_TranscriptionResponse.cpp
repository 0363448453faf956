// The batch transcription answer: decoding, the server's verdicts, and whether it may be delivered.
#include "Transcription/TranscriptionResponse.h"
#include "Transcription/TranscriptionResponseValidation.h"

#include "support/TestEntry.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

namespace TranscriptionResponseTests {

using namespace quorvik;

namespace {

// A change that takes the key out.
const QString removed = QStringLiteral("<removed>");

// Takes the base by value, so the shared fixtures stay as they are, then overwrites, inserts or
// removes one key per change. `minimal` with "engine" set to `removed` gives an object with just
// text, raw and cleaned.
QByteArray with(QJsonObject base, const QJsonObject& changes)
{
    for (auto it = changes.begin(); it != changes.end(); ++it) {
        // The marker is compared by value, so no fixture can use that exact string as real
        // content. A JSON null is not the marker: it is inserted as null, which lets rows tell a
        // null key from an absent one.
        if (*it == QJsonValue(removed))
            base.remove(it.key());
        else
            base.insert(it.key(), *it);
    }
    return QJsonDocument(base).toJson(QJsonDocument::Compact);
}

const QJsonObject minimal { { "text", "a" }, { "raw", "a" }, { "engine", "e" }, { "cleaned", false } };

// A fully verified "no speech" answer.
const QJsonObject noSpeech { { "text", "" }, { "raw", " " }, { "engine", "deepgram" }, { "cleaned", false },
    { "no_speech", true }, { "integrity_verified", true }, { "ai_succeeded", false }, { "finish_reason", "not_needed" },
    { "truncated", false } };

// A clean-up the server proves complete.
const QJsonObject cleanedUp { { "text", "So I went to the store." }, { "raw", "um so I went to the the store" },
    { "engine", "deepgram" }, { "cleaned", true }, { "ai_succeeded", true }, { "finish_reason", "stop" },
    { "truncated", false }, { "integrity_verified", true } };

// For fixtures that must decode. qFatal ends the whole run, so a broken fixture can't pass for a
// wrong verdict, and the dereference is reached only with a value.
TranscriptionResponse decoded(const QByteArray& json)
{
    auto r = TranscriptionResponse::decode(json);
    if (!r)
        qFatal("fixture does not decode: %s", json.constData());
    return *r;
}

// The default list holds both words of the "um uh" raw text used in the no-content fixtures, so
// with it nothing but fillers is left there.
TranscriptionRequest request(bool cleanup, bool fillerWords, QStringList words = { "um", "uh" })
{
    TranscriptionRequest r;
    r.cleanupEnabled = cleanup;
    r.fillerWordsEnabled = fillerWords;
    r.fillerWords = std::move(words);
    return r;
}

} // namespace

// Goes from plain decoding to the verdicts on a decoded answer, and then to acceptance, which also
// depends on the request. Qt Test runs each method that has a `_data` twin once per row of that
// twin's table.
class tst_TranscriptionResponse : public QObject {
    Q_OBJECT
private slots:
    void decodesEveryField()
    {
        // In these raw literals `\n` stays a backslash and an n, so the JSON parser is what turns
        // it into a newline. The unknown key with nested content must be skipped without an error.
        const QByteArray json = R"({"text":"T","raw":"R","engine":"deepgram","cleaned":true,"ai_succeeded":true,)"
                                R"("finish_reason":"stop","truncated":false,"integrity_verified":true,)"
                                R"("integrity_failure":"x","fallback_reason":"y","timeToTextMs":640,)"
                                R"("no_speech":false,"no_content":false,"retainRecording":true,)"
                                R"("recordingUploadUrl":"  https://s/u?sig=1\n","recordingObjectKey":"k/1",)"
                                R"("unknown":{"nested":[1]}})";
        // The values go by position, so a field added or moved in the type shifts this list. The
        // URL is expected without the blanks around it.
        const TranscriptionResponse expected { "T", "R", "deepgram", true, true, "stop", false, true, "x", "y", 640,
            false, false, true, "https://s/u?sig=1", "k/1" };
        QCOMPARE(TranscriptionResponse::decode(json), expected);
    }

    void decodingRules_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("decodes");
        QTest::newRow("minimal") << with(minimal, {}) << true;
        QTest::newRow("no engine") << with(minimal, { { "engine", removed } }) << false;
        // Null does not satisfy this required flag. The same null on ai_succeeded two rows down
        // decodes and leaves that field empty.
        QTest::newRow("cleaned null") << with(minimal, { { "cleaned", QJsonValue::Null } }) << false;
        QTest::newRow("cleaned as 0") << with(minimal, { { "cleaned", 0 } }) << false;
        QTest::newRow("ai_succeeded null") << with(minimal, { { "ai_succeeded", QJsonValue::Null } }) << true;
        QTest::newRow("ai_succeeded a string") << with(minimal, { { "ai_succeeded", "true" } }) << false;
        // A number with a fraction fails the whole answer; it is not rounded to 1 or 2.
        QTest::newRow("timeToTextMs fraction") << with(minimal, { { "timeToTextMs", 1.5 } }) << false;
        QTest::newRow("timeToTextMs a string") << with(minimal, { { "timeToTextMs", "640" } }) << false;
        // The recording fields are lenient: a wrong type falls back to false, or to no value for
        // the URL, and the transcript still decodes.
        QTest::newRow("retainRecording a string") << with(minimal, { { "retainRecording", "yes" } }) << true;
        QTest::newRow("upload URL a number") << with(minimal, { { "recordingUploadUrl", 7 } }) << true;
        QTest::newRow("an array") << QByteArray("[]") << false;
    }
    void decodingRules()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, decodes);
        const auto r = TranscriptionResponse::decode(json);
        QCOMPARE(r.has_value(), decodes);
        // These hold because no row that decodes carries a usable value for the three fields. A
        // new row that does would fail here.
        if (r) {
            QCOMPARE(r->aiSucceeded, std::nullopt);
            QCOMPARE(r->retainRecording, false);
            QCOMPARE(r->recordingUploadUrl, std::nullopt);
        }
    }

    void blankUploadFieldsAreAbsent()
    {
        // Trimming comes before the emptiness check: " \n " shrinks to nothing and counts as
        // absent, while " k " becomes "k".
        const auto r = decoded(with(minimal, { { "recordingUploadUrl", " \n " }, { "recordingObjectKey", " k " } }));
        QCOMPARE(r.recordingUploadUrl, std::nullopt);
        QCOMPARE(r.recordingObjectKey, std::optional<QString>("k"));
    }

    // Every row of the two verified-empty verdicts matters.
    void verifiedEmptyResults_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("noSpeechVerdict");
        QTest::addColumn<bool>("noContentVerdict");
        // Same proofs as the no-speech answer, with the flag swapped and words put into raw, since
        // this verdict needs raw words and the other needs none.
        const QJsonObject noContent = [] {
            QJsonObject o = noSpeech;
            o.remove("no_speech");
            o.insert("no_content", true);
            o.insert("raw", "um uh");
            return o;
        }();
        QTest::newRow("verified no speech") << with(noSpeech, {}) << true << false;
        QTest::newRow("verified no content") << with(noContent, {}) << false << true;
        // The two flags contradict each other, so neither verdict may hold.
        QTest::newRow("both verdicts") << with(noSpeech, { { "no_content", true } }) << false << false;
        // From here on, each row changes a single field of an otherwise verified answer, so a
        // verdict that stays true points at the condition that is not checked.
        QTest::newRow("integrity not verified")
            << with(noSpeech, { { "integrity_verified", removed } }) << false << false;
        QTest::newRow("integrity failure") << with(noSpeech, { { "integrity_failure", "x" } }) << false << false;
        QTest::newRow("fallback") << with(noSpeech, { { "fallback_reason", "x" } }) << false << false;
        // Absent is not the same as false: the server has to state it. The row without truncated
        // proves the same.
        QTest::newRow("ai_succeeded absent") << with(noSpeech, { { "ai_succeeded", removed } }) << false << false;
        QTest::newRow("finish stop") << with(noSpeech, { { "finish_reason", "stop" } }) << false << false;
        QTest::newRow("truncated absent") << with(noSpeech, { { "truncated", removed } }) << false << false;
        QTest::newRow("cleaned") << with(noSpeech, { { "cleaned", true } }) << false << false;
        QTest::newRow("text present") << with(noSpeech, { { "text", "hi" } }) << false << false;
        QTest::newRow("no speech with raw words") << with(noSpeech, { { "raw", "hi" } }) << false << false;
        QTest::newRow("no content without raw words") << with(noContent, { { "raw", "\n" } }) << false << false;
    }
    void verifiedEmptyResults()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, noSpeechVerdict);
        QFETCH(bool, noContentVerdict);
        const TranscriptionResponse r = decoded(json);
        QCOMPARE(r.isVerifiedNoSpeech(), noSpeechVerdict);
        // This sees the answer alone. Whether the raw words really are fillers depends on the
        // request's list, which the acceptance rows cover.
        QCOMPARE(r.hasVerifiedNoContentMetadata(), noContentVerdict);
    }

    void verifiedCompletion()
    {
        // The untouched fixture goes first, so each failure below can only come from its one
        // changed field.
        QVERIFY(decoded(with(cleanedUp, {})).hasVerifiedAICompletion());
        QVERIFY(!decoded(with(cleanedUp, { { "truncated", removed } })).hasVerifiedAICompletion());
        // The finish reason is compared with case, so "Stop" does not count as "stop".
        QVERIFY(!decoded(with(cleanedUp, { { "finish_reason", "Stop" } })).hasVerifiedAICompletion());
        QVERIFY(!decoded(with(cleanedUp, { { "ai_succeeded", false } })).hasVerifiedAICompletion());
    }

    void acceptance_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<TranscriptionRequest>("request");
        QTest::addColumn<bool>("accepted");
        // Repeats the object built for the verified-empty rows; a new proof field has to be added
        // in both places.
        const QJsonObject noContent = [] {
            QJsonObject o = noSpeech;
            o.remove("no_speech");
            o.insert("no_content", true);
            o.insert("raw", "um uh");
            return o;
        }();
        QTest::newRow("verified no speech, whatever the request")
            << with(noSpeech, {}) << request(false, false) << true;
        QTest::newRow("no speech, not verified")
            << with(noSpeech, { { "integrity_verified", removed } }) << request(true, true) << false;
        QTest::newRow("no content, only fillers, clean-up and fillers on")
            << with(noContent, {}) << request(true, true) << true;
        // Spoken words may end as an empty text only with both switches on. This row and the next
        // turn off one each.
        QTest::newRow("no content, fillers off") << with(noContent, {}) << request(true, false) << false;
        QTest::newRow("no content, clean-up off") << with(noContent, {}) << request(false, true) << false;
        // "um" is on the list and "hello" is not, so accepting the empty text would lose a real
        // word.
        QTest::newRow("no content, a real word remains")
            << with(noContent, { { "raw", "um hello" } }) << request(true, true) << false;
        // Six of the eight raw words remain; the filler "um" and one of the doubled "the" are
        // gone, which the budgets allow.
        QTest::newRow("verified clean-up within budgets") << with(cleanedUp, {}) << request(true, true) << true;
        QTest::newRow("clean-up, truncated absent")
            << with(cleanedUp, { { "truncated", removed } }) << request(true, true) << false;
        QTest::newRow("clean-up, finish length")
            << with(cleanedUp, { { "finish_reason", "length" } }) << request(true, true) << false;
        QTest::newRow("clean-up, fallback")
            << with(cleanedUp, { { "fallback_reason", "timeout" } }) << request(true, true) << false;
        QTest::newRow("clean-up, integrity not verified")
            << with(cleanedUp, { { "integrity_verified", false } }) << request(true, true) << false;
        // Every proof is in place, but only three of eight raw words remain, so the word check
        // rejects what the server vouches for.
        QTest::newRow("clean-up dropped half the words")
            << with(cleanedUp, { { "text", "So I went." } }) << request(true, true) << false;
        // The texts differ in a capital and a full stop, which don't count as word edits. In the
        // next row "there" became "where", and that one word is enough to reject.
        QTest::newRow("no clean-up asked: no proofs needed, same words")
            << with(minimal, { { "text", "Hello there." }, { "raw", "hello there" } }) << request(false, false) << true;
        QTest::newRow("no clean-up asked: any word edit rejects")
            << with(minimal, { { "text", "Hello where." }, { "raw", "hello there" } }) << request(false, false)
            << false;
        // A blank text needs one of the verified verdicts; without such a flag it is rejected even
        // when raw is blank too.
        QTest::newRow("blank text") << with(minimal, { { "text", "  " }, { "raw", "" } }) << request(false, false)
                                    << false;
        QTest::newRow("blank raw") << with(minimal, { { "text", "hi" }, { "raw", " " } }) << request(false, false)
                                   << false;
        QTest::newRow("no_content false is fine")
            << with(minimal, { { "no_content", false }, { "text", "hi" }, { "raw", "hi" } }) << request(false, false)
            << true;
    }
    void acceptance()
    {
        QFETCH(QByteArray, json);
        // Inside this method the fetched variable hides the `request()` helper of the same name.
        QFETCH(TranscriptionRequest, request);
        QFETCH(bool, accepted);
        QCOMPARE(TranscriptionResponseValidation::accepts(decoded(json), request), accepted);
    }
};

QUORVIK_TEST_GUILESS_MAIN(tst_TranscriptionResponse)

} // namespace TranscriptionResponseTests

#include "tst_TranscriptionResponse.moc"
