/*
 * Feeds LiveFinalValidator::validate envelopes edited from acceptable ones and checks which are
 * refused and how the others are classified; a smaller table checks which text
 * LiveTimeoutSpeech::select picks. Three builders return fresh envelopes, row() edits its own copy
 * and adds it to Qt Test's table, and validate() then runs once per row. Accepted results must
 * first meet the rules common to all outcomes, then those of their own.
 */
#include "Live/LiveFinalValidator.h"

#include "support/TestEntry.h"

#include <QTest>

#include <functional>

namespace LiveFinalValidatorTests {

using namespace quorvik;

namespace {

// A refusal comes back from the validator as an empty result and has no value in
// LiveValidatedFinal::Outcome, so the tables need this enum. Here cleaned stands for aiProcessed
// there; the other accepted names match.
enum class Outcome { refused, cleaned, rawFallback, noSpeech, noContent };

using Edit = std::function<void(LiveFinalEnvelope&)>;

// The raw text of noContent() is made of exactly these words. Removing one from the list would
// make that transcript hold a real word, and its accepted row would fail.
const QStringList fillers { "um", "uh" };
// ordinary() has this word in lower case in raw and capitalised in text, and the pair must still
// pass as cleaned.
const QStringList vocabulary { "Zettelkasten" };

// The base that passes as cleaned: its text drops the "um" of raw and adds capitals and
// punctuation. Both strings carry outer whitespace so that validate() can see it trimmed. The
// flags no_speech, no_content and safe_raw_fallback, the failure reasons and debug are not set
// here; rows add them one at a time.
LiveFinalEnvelope ordinary()
{
    LiveFinalEnvelope e;
    e.type = "final";
    e.text = "  So, hello there Zettelkasten.\n";
    e.raw = " um so hello there zettelkasten ";
    e.complete = true;
    e.ai_succeeded = true;
    e.audio_bytes = 32000;
    e.transcript_revision = 3;
    e.finish_reason = "stop";
    e.integrity_verified = true;
    e.truncated = false;
    return e;
}

// The base for a capture without speech. Both texts are whitespace, the byte count and revision
// are 0, and ai_succeeded is explicitly false, because the rows below refuse it when absent.
LiveFinalEnvelope noSpeech()
{
    LiveFinalEnvelope e;
    e.type = "final";
    e.text = " ";
    e.raw = "\n";
    e.complete = true;
    e.ai_succeeded = false;
    e.audio_bytes = 0;
    e.transcript_revision = 0;
    e.finish_reason = "not_needed";
    e.integrity_verified = true;
    e.truncated = false;
    e.no_speech = true;
    return e;
}

// The base for speech made only of fillers. It must clear no_speech, since an envelope with both
// flags true is refused, and it needs a byte count above 0, which noSpeech() does not have.
LiveFinalEnvelope noContent()
{
    LiveFinalEnvelope e = noSpeech();
    e.no_speech = std::nullopt;
    e.no_content = true;
    e.raw = " um uh ";
    e.text = "";
    e.audio_bytes = 32000;
    return e;
}

} // namespace

class tst_LiveFinalValidator : public QObject {
    Q_OBJECT

    // The client's byte count is the base final's unless a row says otherwise, so that a
    // row editing "audio_bytes" alone makes a mismatch.
    static void row(const char* name, LiveFinalEnvelope base, const Edit& edit, Outcome outcome,
        bool cleanupRequested = true, std::optional<qint64> expectedBytes = std::nullopt)
    {
        // This is read before the edit, or an edited byte count would be compared with itself. The
        // argument of value_or is evaluated even when expectedBytes is given, so each base must
        // have audio_bytes set.
        const qint64 expected = expectedBytes.value_or(*base.audio_bytes);
        edit(base);
        QTest::newRow(name) << base << expected << cleanupRequested << outcome;
    }

private slots:
    void validate_data()
    {
        QTest::addColumn<LiveFinalEnvelope>("envelope");
        QTest::addColumn<qint64>("expected");
        QTest::addColumn<bool>("cleanupRequested");
        QTest::addColumn<Outcome>("outcome");
        using O = Outcome;
        // Leaves the base as built, for rows that show the base itself is accepted, or that vary
        // only the other arguments.
        const Edit none = [](LiveFinalEnvelope&) {};

        // Preconditions.
        row("cleanup not requested", ordinary(), none, O::refused, false);
        row(
            "type partial", ordinary(), [](auto& e) { e.type = "partial"; }, O::refused);
        row(
            "type raw", ordinary(), [](auto& e) { e.type = "raw"; }, O::refused);
        // The type is matched with its case.
        row(
            "type Final", ordinary(), [](auto& e) { e.type = "Final"; }, O::refused);
        row(
            "complete absent", ordinary(), [](auto& e) { e.complete.reset(); }, O::refused);
        row(
            "complete false", ordinary(), [](auto& e) { e.complete = false; }, O::refused);
        // Both counts are -1, so they agree; the refusal comes from the negative value and not
        // from a mismatch.
        row(
            "expected bytes -1", ordinary(), [](auto& e) { e.audio_bytes = -1; }, O::refused, true, -1);
        row(
            "audio_bytes one short", ordinary(), [](auto& e) { e.audio_bytes = 31999; }, O::refused);
        row(
            "audio_bytes one over", ordinary(), [](auto& e) { e.audio_bytes = 32001; }, O::refused);
        row(
            "audio_bytes absent", ordinary(), [](auto& e) { e.audio_bytes.reset(); }, O::refused);
        row(
            "revision -1", ordinary(), [](auto& e) { e.transcript_revision = -1; }, O::refused);
        row(
            "revision absent", ordinary(), [](auto& e) { e.transcript_revision.reset(); }, O::refused);
        // Zero is the lowest revision accepted, as the two rows above refuse -1 and an absent one.
        row(
            "revision 0", ordinary(), [](auto& e) { e.transcript_revision = 0; }, O::cleaned);
        row(
            "text absent", ordinary(), [](auto& e) { e.text.reset(); }, O::refused);
        row(
            "raw absent", ordinary(), [](auto& e) { e.raw.reset(); }, O::refused);
        // The two flags exclude each other: noSpeech() already sets the first, and adding the
        // second leaves no outcome to choose.
        row(
            "no speech and no content", noSpeech(), [](auto& e) { e.no_content = true; }, O::refused);

        // No speech: accepted, then each condition turned false.
        row("no speech", noSpeech(), none, O::noSpeech);
        // An explicit false counts the same as an absent flag.
        row(
            "no speech, no_content false", noSpeech(), [](auto& e) { e.no_content = false; }, O::noSpeech);
        // The expected count is raised to 32000 too, so the counts agree and only the claim of no
        // speech for received audio is refused.
        row(
            "no speech for 32000 bytes", noSpeech(), [](auto& e) { e.audio_bytes = 32000; }, O::refused, true, 32000);
        row(
            "no speech with raw", noSpeech(), [](auto& e) { e.raw = "hi"; }, O::refused);
        row(
            "no speech with text", noSpeech(), [](auto& e) { e.text = "hi"; }, O::refused);
        row(
            "no speech, ai_succeeded true", noSpeech(), [](auto& e) { e.ai_succeeded = true; }, O::refused);
        // Absence is not read as false here. In an ordinary final the same missing field only
        // lowers the outcome to a raw fallback, because there is a raw text to fall back to.
        row(
            "no speech, ai_succeeded absent", noSpeech(), [](auto& e) { e.ai_succeeded.reset(); }, O::refused);
        row(
            "no speech, safe_raw_fallback true", noSpeech(), [](auto& e) { e.safe_raw_fallback = true; }, O::refused);
        // Only a true value contradicts a final without speech; the row above is refused for that.
        row(
            "no speech, safe_raw_fallback false", noSpeech(), [](auto& e) { e.safe_raw_fallback = false; },
            O::noSpeech);
        row(
            "no speech, not verified", noSpeech(), [](auto& e) { e.integrity_verified = false; }, O::refused);
        row(
            "no speech, verified absent", noSpeech(), [](auto& e) { e.integrity_verified.reset(); }, O::refused);
        row(
            "no speech, finish stop", noSpeech(), [](auto& e) { e.finish_reason = "stop"; }, O::refused);
        row(
            "no speech, finish absent", noSpeech(), [](auto& e) { e.finish_reason.reset(); }, O::refused);
        row(
            "no speech, truncated absent", noSpeech(), [](auto& e) { e.truncated.reset(); }, O::refused);
        row(
            "no speech, truncated true", noSpeech(), [](auto& e) { e.truncated = true; }, O::refused);
        row(
            "no speech, integrity failure", noSpeech(), [](auto& e) { e.integrity_failure = ""; }, O::refused);
        row(
            "no speech, fallback reason", noSpeech(), [](auto& e) { e.fallback_reason = "x"; }, O::refused);

        // No content.
        row("no content", noContent(), none, O::noContent);
        // The expected count is 0 as well, so this is no mismatch: a final with only fillers must
        // have had audio, the reverse of the rule for no speech.
        row(
            "no content for 0 bytes", noContent(), [](auto& e) { e.audio_bytes = 0; }, O::refused, true, 0);
        // With nothing but whitespace in raw there are no fillers to discard, so the no_content
        // claim does not hold.
        row(
            "no content, raw blank", noContent(), [](auto& e) { e.raw = "  "; }, O::refused);
        row(
            "no content with text", noContent(), [](auto& e) { e.text = "Um."; }, O::refused);
        row(
            "no content, ai_succeeded true", noContent(), [](auto& e) { e.ai_succeeded = true; }, O::refused);
        row(
            "no content, ai_succeeded absent", noContent(), [](auto& e) { e.ai_succeeded.reset(); }, O::refused);
        row(
            "no content, safe_raw_fallback true", noContent(), [](auto& e) { e.safe_raw_fallback = true; }, O::refused);
        row(
            "no content, not verified", noContent(), [](auto& e) { e.integrity_verified = false; }, O::refused);
        row(
            "no content, finish stop", noContent(), [](auto& e) { e.finish_reason = "stop"; }, O::refused);
        row(
            "no content, truncated absent", noContent(), [](auto& e) { e.truncated.reset(); }, O::refused);
        row(
            "no content, integrity failure", noContent(), [](auto& e) { e.integrity_failure = "x"; }, O::refused);
        row(
            "no content, fallback reason", noContent(), [](auto& e) { e.fallback_reason = "x"; }, O::refused);
        // The flag is not taken at its word: "hello" is not among the fillers, so discarding this
        // transcript would lose speech.
        row(
            "no content with a real word", noContent(), [](auto& e) { e.raw = "um hello"; }, O::refused);

        // Ordinary finals: cleaned, then each proof taken away gives a raw fallback.
        row("cleaned", ordinary(), none, O::cleaned);
        // A missing proof does not refuse an ordinary final. The cleaned text is given up and the
        // trimmed raw text is returned in its place.
        row(
            "ai_succeeded absent", ordinary(), [](auto& e) { e.ai_succeeded.reset(); }, O::rawFallback);
        row(
            "ai_succeeded false", ordinary(), [](auto& e) { e.ai_succeeded = false; }, O::rawFallback);
        row(
            "safe_raw_fallback true", ordinary(), [](auto& e) { e.safe_raw_fallback = true; }, O::rawFallback);
        row(
            "safe_raw_fallback false", ordinary(), [](auto& e) { e.safe_raw_fallback = false; }, O::cleaned);
        row(
            "not verified", ordinary(), [](auto& e) { e.integrity_verified.reset(); }, O::rawFallback);
        row(
            "finish length", ordinary(), [](auto& e) { e.finish_reason = "length"; }, O::rawFallback);
        row(
            "finish absent", ordinary(), [](auto& e) { e.finish_reason.reset(); }, O::rawFallback);
        row(
            "truncated absent", ordinary(), [](auto& e) { e.truncated.reset(); }, O::rawFallback);
        row(
            "truncated true", ordinary(), [](auto& e) { e.truncated = true; }, O::rawFallback);
        row(
            "integrity failure", ordinary(), [](auto& e) { e.integrity_failure = "drift"; }, O::rawFallback);
        row(
            "fallback reason", ordinary(), [](auto& e) { e.fallback_reason = "timeout"; }, O::rawFallback);
        // The top-level truncated stays false here, so the debug field alone is enough to give up
        // the cleaned text.
        row(
            "model truncated", ordinary(), [](auto& e) { e.debug = LiveServerDebug { .model_truncated = true }; },
            O::rawFallback);
        // The presence of debug information does not count against the final while model_truncated
        // is not set.
        row(
            "debug without model_truncated", ordinary(), [](auto& e) { e.debug = LiveServerDebug { .finals = 2 }; },
            O::cleaned);
        // A blank cleaned text gives way to raw, whereas an absent one is refused in the rows on
        // preconditions.
        row(
            "cleaned text blank", ordinary(), [](auto& e) { e.text = " \n "; }, O::rawFallback);
        // The flags all vouch for this text, yet it shares no word with raw, so the validator has
        // to compare the two itself.
        row(
            "cleaned text over budget", ordinary(), [](auto& e) { e.text = "Entirely other words were said today."; },
            O::rawFallback);
        row(
            "no_speech false, no_content false", ordinary(),
            [](auto& e) {
                e.no_speech = false;
                e.no_content = false;
            },
            O::cleaned);
        // The cleaned text is still good here, but a final without either flag needs words in raw,
        // which is also what a fallback would return.
        row(
            "raw blank", ordinary(), [](auto& e) { e.raw = " \t"; }, O::refused);
    }

    // The fetched envelope is the one after the row's edit, so the comparisons below hold the
    // result against what the validator was given.
    void validate()
    {
        QFETCH(LiveFinalEnvelope, envelope);
        QFETCH(qint64, expected);
        QFETCH(bool, cleanupRequested);
        QFETCH(Outcome, outcome);
        const auto result
            = LiveFinalValidator::validate(envelope, expected, cleanupRequested, fillers, vocabulary, qint64(412));
        // A refused row ends here, because the checks below dereference the result.
        if (outcome == Outcome::refused) {
            QVERIFY(!result);
            return;
        }
        QVERIFY(result);

        // The invariants of every accepted final.
        using Accepted = LiveValidatedFinal::Outcome;
        // Empty text goes with the outcomes noSpeech and noContent and with no other, so a caller
        // can tell from the outcome whether there is text.
        QCOMPARE(
            result->text.isEmpty(), result->outcome == Accepted::noSpeech || result->outcome == Accepted::noContent);
        if (result->outcome == Accepted::rawFallback) {
            QCOMPARE(result->text, result->raw);
            QVERIFY(!result->text.isEmpty());
        }
        // Unlike text, raw stays filled for noContent, so the fillers that were heard are still
        // reported.
        QCOMPARE(result->raw.isEmpty(), result->outcome == Accepted::noSpeech);
        QCOMPARE(result->audioBytes, expected);
        // The dereference relies on validation: an envelope without a revision is refused and has
        // returned above.
        QCOMPARE(result->transcriptRevision, *envelope.transcript_revision);
        QCOMPARE(result->finishReason, envelope.finish_reason);
        QCOMPARE(result->serverDebug, envelope.debug);
        // The value passed as the last argument must come back unchanged.
        QCOMPARE(result->finalAfterFinalizeMs, qint64(412));

        // The checks above hold for a result of any accepted kind, so a wrong classification is
        // caught only here, against the row's expected outcome.
        switch (outcome) {
        case Outcome::cleaned:
            QCOMPARE(result->outcome, Accepted::aiProcessed);
            QCOMPARE(result->text, envelope.text->trimmed());
            QCOMPARE(result->raw, envelope.raw->trimmed());
            break;
        case Outcome::rawFallback:
            QCOMPARE(result->outcome, Accepted::rawFallback);
            // Compared with the envelope as well, since the earlier check that text equals raw
            // would pass if both were wrong in the same way.
            QCOMPARE(result->text, envelope.raw->trimmed());
            break;
        case Outcome::noSpeech:
            QCOMPARE(result->outcome, Accepted::noSpeech);
            break;
        case Outcome::noContent:
            QCOMPARE(result->outcome, Accepted::noContent);
            // The outer spaces of " um uh " are trimmed and the fillers themselves are kept.
            QCOMPARE(result->raw, QStringLiteral("um uh"));
            break;
        // Not reached, as refused rows returned earlier; it keeps the switch complete over the
        // enum.
        case Outcome::refused:
            break;
        }
    }

    // The last argument is optional and has no part in acceptance: without it the ordinary final
    // still passes, and the absence is carried into the result instead of turning into 0.
    void finalAfterFinalizeMayBeAbsent()
    {
        const auto result = LiveFinalValidator::validate(ordinary(), 32000, true, fillers, vocabulary, std::nullopt);
        QVERIFY(result);
        QCOMPARE(result->finalAfterFinalizeMs, std::nullopt);
    }

    // The rows fit one rule: take the first of raw, text and partial that is not blank, and return
    // it trimmed. Blank and absent candidates are passed over alike.
    void timeoutSpeech_data()
    {
        QTest::addColumn<std::optional<QString>>("raw");
        QTest::addColumn<std::optional<QString>>("text");
        QTest::addColumn<std::optional<QString>>("partial");
        QTest::addColumn<std::optional<QString>>("selected");
        using S = std::optional<QString>;
        QTest::newRow("raw first") << S(" raw ") << S("text") << S("partial") << S("raw");
        // Raw is present but only spaces, so it must not win by its position; text is absent, and
        // "hello " is returned without its trailing space.
        QTest::newRow("blank raw, no text: the partial trimmed") << S("   ") << S() << S("hello ") << S("hello");
        QTest::newRow("text before partial") << S() << S("\ttext") << S("partial") << S("text");
        QTest::newRow("all absent") << S() << S() << S() << S();
        // With nothing to pick the result is absent and not a blank string, so a caller need only
        // test whether there is a value.
        QTest::newRow("all blank") << S(" ") << S("\n") << S("") << S();
    }
    void timeoutSpeech()
    {
        QFETCH(std::optional<QString>, raw);
        QFETCH(std::optional<QString>, text);
        QFETCH(std::optional<QString>, partial);
        QFETCH(std::optional<QString>, selected);
        QCOMPARE(LiveTimeoutSpeech::select(raw, text, partial), selected);
    }
};

QUORVIK_TEST_GUILESS_MAIN(tst_LiveFinalValidator)

} // namespace LiveFinalValidatorTests

#include "tst_LiveFinalValidator.moc"
