// A verified clean-up: through the cloud client against the test backend, and through
// a formatter that returns what the cloud client would have refused.
#include "Transcription/CleanupService.h"
#include "Transcription/VerifiedTextCleanup.h"
#include "support/FakeTokenSource.h"
#include "support/TestBackend.h"
#include "support/TestEntry.h"

#include <QCoro/QCoroTask>
#include <QTest>

namespace VerifiedTextCleanupTests {

using namespace quorvik;
using namespace quorvik::test;
using namespace std::chrono_literals;

namespace {

const QString path = QStringLiteral("/functions/v1/cleanup");

// A clean-up service that is not the cloud client: it answers what it is told to.
class ScriptedFormatter : public CleanupFormatting {
public:
    // Until a test assigns something else, each call fails with a network error.
    tl::expected<CleanupResponse, CleanupError> next = tl::unexpected(CleanupError::network("x"));
    QCoro::Task<tl::expected<CleanupResponse, CleanupError>> cleanup(CleanupRequest, HttpCancellation) override
    {
        // The coroutine hands back a local copy, so next keeps its value and a second call would
        // get the same answer.
        auto copy = next;
        co_return copy;
    }
};

CleanupRequest sample()
{
    // The one filler word is also the first word of the text, so an answer may drop "um" and still
    // keep all that was said.
    return CleanupRequest({ .text = "um so I went to the store", .fillerWordsEnabled = true, .fillerWords = { "um" } });
}

// Everything but the text describes a finished, successful clean-up, so whether such an answer is
// accepted depends on the text alone.
QJsonObject answer(const QString& text)
{
    return { { "text", text }, { "raw", "um so I went to the store" }, { "cleaned", true }, { "ai_succeeded", true },
        { "finish_reason", "stop" }, { "truncated", false } };
}

// Blocks until the outcome is there while events keep being processed, so the formatter passed by
// reference outlives the coroutine that uses it. With the default cancellation nobody ever
// cancels.
VerifiedTextCleanupOutcome run(CleanupFormatting& formatter, HttpCancellation cancellation = {})
{
    return QCoro::waitFor(VerifiedTextCleanup::run(sample(), formatter, std::move(cancellation)));
}

} // namespace

class tst_VerifiedTextCleanup : public QObject {
    Q_OBJECT
private slots:
    // One backend serves all four exchanges in turn. Each reply is queued before the request that
    // takes it, and the count of received requests carries on from one step to the next.
    void throughTheCloudClient()
    {
        TestBackend backend;
        FakeTokenSource tokens;
        CleanupService service(backend.url(path), tokens);

        // The reply has spaces in front and a newline behind; the verified text must come back
        // without them.
        backend.enqueue("POST", path, ScriptedReply::json(200, answer("  So I went to the store.\n")));
        const auto verified = run(service);
        QCOMPARE(verified, VerifiedTextCleanupOutcome::verified("So I went to the store."));
        QCOMPARE(verified.verifiedText(), std::optional<QString>("So I went to the store."));
        QCOMPARE(verified.logCode(), QStringLiteral("verified"));
        QCOMPARE(verified.failureMessage(), QString());

        // "to the store" is missing here and is not a filler word, so the answer is refused. A
        // refusal carries no text, which keeps a caller from pasting it by mistake.
        backend.enqueue("POST", path, ScriptedReply::json(200, answer("So I went.")));
        const auto rejected = run(service);
        QCOMPARE(rejected, VerifiedTextCleanupOutcome::rejected());
        QCOMPARE(rejected.verifiedText(), std::nullopt);
        QCOMPARE(rejected.logCode(), QStringLiteral("rejected"));
        QCOMPARE(rejected.failureMessage(),
            QStringLiteral("AI reframe did not pass verification; raw transcript was not pasted"));

        // No reply arrives at all, which is a failure and not a refusal. The error's code ends up
        // behind "failed:" in the log code, and its message behind "AI reframe failed: " in the
        // text for the user.
        backend.enqueue("POST", path, ScriptedReply::drop());
        const auto failed = run(service);
        const QString message = "Network error: " + NetworkError::describe(NetworkError::NetworkConnectionLost);
        QCOMPARE(failed, VerifiedTextCleanupOutcome::failed(message, "network"));
        QCOMPARE(failed.logCode(), QStringLiteral("failed:network"));
        QCOMPARE(failed.failureMessage(), "AI reframe failed: " + message);

        backend.enqueue("POST", path, ScriptedReply::stall());
        HttpCancellation cancellation;
        // The helper above would block until the outcome, leaving no moment to cancel, so the task
        // is started here and awaited only after the cancellation.
        auto task = VerifiedTextCleanup::run(sample(), service, cancellation);
        // Three requests came before, so the fourth is this one. Waiting for it makes sure the
        // cancellation hits a request under way and not one still to be sent.
        QVERIFY(backend.waitForRequests(4));
        cancellation.cancel();
        const auto cancelled = QCoro::waitFor(task);
        QCOMPARE(cancelled, VerifiedTextCleanupOutcome::cancelled());
        QCOMPARE(cancelled.verifiedText(), std::nullopt);
        QCOMPARE(cancelled.logCode(), QStringLiteral("cancelled"));
    }

    void answersAreCheckedAgain()
    {
        ScriptedFormatter formatter;
        // The text is the one accepted above, and truncated is false; only the finish reason
        // "length" speaks against it, so that alone must lead to the refusal.
        CleanupResponse response { "So I went to the store.", "um so I went to the store", true, true, "length",
            false };
        formatter.next = response;
        QCOMPARE(run(formatter), VerifiedTextCleanupOutcome::rejected());

        // With the finish reason put right, the unrelated words are the only ground left for
        // refusing.
        response.finishReason = QStringLiteral("stop");
        response.text = QStringLiteral("Different words altogether here.");
        formatter.next = response;
        QCOMPARE(run(formatter), VerifiedTextCleanupOutcome::rejected());

        formatter.next = tl::unexpected(CleanupError::other("Model unavailable", "local_unavailable"));
        QCOMPARE(run(formatter), VerifiedTextCleanupOutcome::failed("Model unavailable", "local_unavailable"));
        // This error counts as a refusal, unlike the one before it, whose message and code pass
        // unchanged into a failed outcome.
        formatter.next = tl::unexpected(CleanupError::incompleteOutput());
        QCOMPARE(run(formatter), VerifiedTextCleanupOutcome::rejected());
    }
};

QUORVIK_TEST_GUILESS_MAIN(tst_VerifiedTextCleanup)

} // namespace VerifiedTextCleanupTests

#include "tst_VerifiedTextCleanup.moc"
