// How a failed clean-up is classed, logged and retried.
#include "Backend/LogRedaction.h"
#include "Transcription/CleanupRetryPolicy.h"

#include "support/TestEntry.h"

#include <QTest>

namespace CleanupRetryPolicyTests {

using namespace quorvik;
using namespace std::chrono_literals;

class tst_CleanupRetryPolicy : public QObject {
    Q_OBJECT
private slots:
    void classification_data()
    {
        QTest::addColumn<CleanupError>("error");
        QTest::addColumn<CleanupFailureKind>("kind");
        QTest::addColumn<QString>("code");
        using K = CleanupFailureKind;
        QTest::newRow("network") << CleanupError::network("x") << K::transient << "network";
        // 429 is transient although the other 4xx codes in this table are not.
        QTest::newRow("429") << CleanupError::unexpectedStatus(429, "b") << K::transient << "http_429";
        QTest::newRow("500") << CleanupError::unexpectedStatus(500, "") << K::transient << "http_500";
        // The transient range runs from 500 to 599 inclusive. 499 and 600 below pin its two edges.
        QTest::newRow("599") << CleanupError::unexpectedStatus(599, "") << K::transient << "http_599";
        QTest::newRow("400") << CleanupError::unexpectedStatus(400, "") << K::other << "http_400";
        QTest::newRow("404") << CleanupError::unexpectedStatus(404, "") << K::other << "http_404";
        QTest::newRow("499") << CleanupError::unexpectedStatus(499, "") << K::other << "http_499";
        QTest::newRow("600") << CleanupError::unexpectedStatus(600, "") << K::other << "http_600";
        // The reason decides the kind: this exact code is transient, and another spelling, another
        // reason or none gives badOutput. The log code is the same for all four, so it does not
        // tell them apart.
        QTest::newRow("provider, unavailable")
            << CleanupError::providerFailure("m", "cleanup_unavailable") << K::transient << "provider_failure";
        QTest::newRow("provider, unavailable in capitals")
            << CleanupError::providerFailure("m", "Cleanup_Unavailable") << K::badOutput << "provider_failure";
        QTest::newRow("provider, other reason")
            << CleanupError::providerFailure("m", "quota") << K::badOutput << "provider_failure";
        QTest::newRow("provider, no reason")
            << CleanupError::providerFailure("m", std::nullopt) << K::badOutput << "provider_failure";
        QTest::newRow("decoding") << CleanupError::decodingFailed("d") << K::badOutput << "decoding_failed";
        QTest::newRow("incomplete") << CleanupError::incompleteOutput() << K::badOutput << "incomplete_output";
        // The three account errors share a kind but keep separate log codes, so a log still shows
        // which one occurred.
        QTest::newRow("not signed in") << CleanupError::notAuthenticated() << K::accountRefused << "not_authenticated";
        QTest::newRow("expired") << CleanupError::unauthorized() << K::accountRefused << "unauthorized";
        QTest::newRow("usage limit") << CleanupError::usageLimitReached() << K::accountRefused << "usage_limit";
        QTest::newRow("cancelled") << CleanupError::cancelled() << K::cancelled << "cancelled";
        // logCode() gives a plain "other" and drops the code that the error carries.
        QTest::newRow("any other error") << CleanupError::other("Model unavailable", "local_unavailable") << K::other
                                         << "other";
    }
    void classification()
    {
        QFETCH(CleanupError, error);
        QFETCH(CleanupFailureKind, kind);
        QFETCH(QString, code);
        // Kind and code are checked apart because neither follows from the other: http_429 and
        // http_400 differ in kind, and one kind covers several codes.
        QCOMPARE(CleanupRetryPolicy::classify(error), kind);
        QCOMPARE(CleanupRetryPolicy::logCode(error), code);
        // The payloads never reach a code.
        QVERIFY(!CleanupRetryPolicy::logCode(error).contains(u'm') || code.contains(u'm'));
    }

    void otherErrorsKeepTheirOwnCode()
    {
        const CleanupError foreign = CleanupError::other("Model unavailable", "local_unavailable");
        QCOMPARE(foreign.description(), QStringLiteral("Model unavailable"));
        // LogRedaction::errorCode() passes on the error's own code, where
        // CleanupRetryPolicy::logCode() says "other" for the same error.
        QCOMPARE(LogRedaction::errorCode(foreign), QStringLiteral("local_unavailable"));
        // Just the status reaches the code; the response body is left out.
        QCOMPARE(
            LogRedaction::errorCode(CleanupError::unexpectedStatus(503, "secret body")), QStringLiteral("http_503"));
    }

    void retryOnlyTransientAndFast()
    {
        const CleanupRetryPolicy policy;
        QCOMPARE(policy.maxRetriedAttempt, 5000ms);
        // The limit itself still counts as fast enough: 5 s is retried, 5001 ms is not, though the
        // error is the same.
        QVERIFY(policy.shouldRetry(CleanupError::network("x"), 5s));
        QVERIFY(!policy.shouldRetry(CleanupError::network("x"), 5001ms));
        QVERIFY(policy.shouldRetry(CleanupError::unexpectedStatus(503, ""), 10ms));
        // From here on, 1 ms is far below the limit, so it is the kind that rules out a retry: bad
        // output, a cancellation and a refused account.
        QVERIFY(!policy.shouldRetry(CleanupError::decodingFailed("d"), 1ms));
        QVERIFY(!policy.shouldRetry(CleanupError::cancelled(), 1ms));
        QVERIFY(!policy.shouldRetry(CleanupError::usageLimitReached(), 1ms));
    }
};

QUORVIK_TEST_GUILESS_MAIN(tst_CleanupRetryPolicy)

} // namespace CleanupRetryPolicyTests

#include "tst_CleanupRetryPolicy.moc"
