// The sign-in screen's model over the real AuthService: a fake desktop whose "browser"
// visits the loopback redirect, the real listener, and the test backend.
#include "Account/UsageFetching.h"
#include "Views/Screens/SignInModel.h"
#include "Views/Screens/SignInTexts.h"
#include "support/AuthServiceHarness.h"
#include "support/FakePasteboard.h"
#include "support/FakeWorkspace.h"
#include "support/ManualContinuousTimer.h"
#include "support/RawHttpClient.h"
#include "support/TestEntry.h"

#include <QSignalSpy>
#include <QTest>
#include <QUrlQuery>

#include <memory>
#include <vector>

namespace SignInModelTests {

using namespace quorvik;
using namespace quorvik::test;

namespace {

const QByteArray userRecord = "{\"id\":\"u-7\",\"email\":\"ada@example.test\"}";

struct Gate {
    AuthServiceHarness h;
    FakeWorkspace workspace;
    std::vector<std::unique_ptr<RawHttpClient>> visits;

    explicit Gate(bool makeNow = true)
    {
        if (makeNow)
            make();
    }
    void make()
    {
        h.make();
        // Port 0: the listener takes a free port of the system's choosing, so this test
        // never races another for the real one; the page's redirect names it.
        h.service->setBrowserSignIn({ &workspace, 0, [] { return std::make_unique<ManualContinuousTimer>(); } });
        h.backend.route("POST", QStringLiteral("/auth/v1/oauth/token"),
            ScriptedReply::json(200,
                QByteArray("{\"access_token\":\"oa-access\",\"refresh_token\":\"oa-refresh\","
                           "\"token_type\":\"bearer\",\"expires_in\":3600}")));
        h.backend.route("GET", QStringLiteral("/auth/v1/user"), ScriptedReply::json(200, userRecord));
    }
    // The browser comes back with this query ("{state}" is the page's own state).
    void redirectWith(const QByteArray& query)
    {
        workspace.onOpen = [this, query](const QUrl& url) {
            QByteArray q = query;
            const QUrlQuery page(url);
            q.replace("{state}", page.queryItemValue(QStringLiteral("state")).toUtf8());
            const QUrl redirect(page.queryItemValue(QStringLiteral("redirect_uri")));
            visits.push_back(std::make_unique<RawHttpClient>());
            if (visits.back()->connectTo(quint16(redirect.port(0))))
                visits.back()->send("GET /oauth/callback?" + q + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
        };
    }
};

// Notes whether the sign-in was still waiting when the usage figures were asked for.
class RecordingUsage : public UsageFetching {
public:
    QCoro::Task<> refresh() override
    {
        ++refreshes;
        waitingDuringRefresh = model && model->inFlight();
        co_return;
    }
    const std::optional<UsageStats>& stats() const override { return m_stats; }

    SignInModel* model = nullptr;
    int refreshes = 0;
    bool waitingDuringRefresh = false;

private:
    std::optional<UsageStats> m_stats;
};

} // namespace

class tst_SignInModel : public QObject {
    Q_OBJECT
private slots:
    void init() { qputenv("QUORVIK_OAUTH_CLIENT_ID", "client-1"); }

    void twoQuickClicksAuthoriseOnce()
    {
        Gate g;
        g.redirectWith("code=c&state={state}");
        SignInModel model(*g.h.service);
        QSignalSpy waiting(&model, &SignInModel::inFlightChanged);
        model.submit();
        QVERIFY(model.inFlight()); // at once, before anything answered
        model.submit();
        QTRY_VERIFY_WITH_TIMEOUT(!model.inFlight(), 20000);
        QCOMPARE(g.workspace.opened.size(), 1);
        QCOMPARE(g.h.backend.requests("POST", QStringLiteral("/auth/v1/oauth/token")).size(), 1);
        QVERIFY(g.h.service->isSignedIn());
        QCOMPARE(model.errorText(), QString());
        QCOMPARE(waiting.count(), 2);
    }

    void failuresShowTheirText_data()
    {
        QTest::addColumn<QByteArray>("clientID");
        QTest::addColumn<QByteArray>("redirect");
        QTest::addColumn<QString>("text");
        QTest::newRow("declined in the browser")
            << QByteArray("client-1") << QByteArray("error=access_denied&state={state}")
            << QStringLiteral("Sign-in was cancelled.");
        QTest::newRow("no client id") << QByteArray("") << QByteArray()
                                      << QStringLiteral("Secure browser sign-in is not configured for this build.");
    }
    void failuresShowTheirText()
    {
        QFETCH(QByteArray, clientID);
        QFETCH(QByteArray, redirect);
        qputenv("QUORVIK_OAUTH_CLIENT_ID", clientID);
        Gate g;
        if (!redirect.isEmpty())
            g.redirectWith(redirect);
        RecordingUsage usage;
        SignInModel model(*g.h.service, &usage);
        model.submit();
        QTRY_VERIFY_WITH_TIMEOUT(!model.inFlight(), 20000);
        QTEST(model.errorText(), "text");
        QCOMPARE(usage.refreshes, 0); // no figures fetched for a failed sign-in
    }

    void theCardRefreshesUsageBeforeItStopsWaiting()
    {
        Gate g;
        g.redirectWith("code=c&state={state}");
        RecordingUsage usage;
        SignInModel model(*g.h.service, &usage);
        usage.model = &model;
        model.submit();
        QTRY_VERIFY_WITH_TIMEOUT(!model.inFlight(), 20000);
        QCOMPARE(usage.refreshes, 1);
        QVERIFY(usage.waitingDuringRefresh);
    }

    void anAttemptOutlivesItsPage()
    {
        Gate g;
        g.redirectWith("code=c&state={state}");
        auto model = std::make_unique<SignInModel>(*g.h.service);
        model->submit();
        model.reset(); // the page closed while the browser was open
        QTRY_VERIFY_WITH_TIMEOUT(g.h.service->isSignedIn(), 20000);
    }

    // No browser took the sign-in page: the attempt stops waiting with the browser's
    // error and offers the page to copy while the service still waits for it. What
    // follows: the page opened by hand signs in and clears the error; a new attempt
    // (the browser works now) replaces the old one, whose cancellation shows nothing.
    void aPageNoBrowserTookIsOfferedToCopy_data()
    {
        QTest::addColumn<bool>("startedOver");
        QTest::newRow("opened by hand") << false;
        QTest::newRow("started over") << true;
    }
    void aPageNoBrowserTookIsOfferedToCopy()
    {
        QFETCH(bool, startedOver);
        Gate g;
        g.workspace.accepts = false;
        FakePasteboard pasteboard;
        SignInModel model(*g.h.service, nullptr, &pasteboard);
        QSignalSpy errors(&model, &SignInModel::errorTextChanged);
        model.submit();
        QVERIFY(!model.inFlight());
        QCOMPARE(model.errorText(), QStringLiteral("Could not open your browser. Please try again."));
        QCOMPARE(g.workspace.opened.size(), 1);
        const QUrl page = g.workspace.opened.first();
        QCOMPARE(model.signInPage(), page.toString(QUrl::FullyEncoded));
        QVERIFY(!model.signInPageCopied());
        model.copySignInPage();
        QCOMPARE(pasteboard.text(), std::optional<QString>(model.signInPage()));
        QVERIFY(model.signInPageCopied());

        if (startedOver) {
            g.workspace.accepts = true;
            g.redirectWith("code=c&state={state}");
            model.submit();
            QCOMPARE(model.errorText(), QString()); // cleared as the attempt starts
            QCOMPARE(model.signInPage(), QString());
            QVERIFY(!model.signInPageCopied());
        } else {
            g.redirectWith("code=c&state={state}");
            g.workspace.onOpen(page); // the user's browser, by hand
        }
        QTRY_VERIFY_WITH_TIMEOUT(g.h.service->isSignedIn(), 20000);
        QVERIFY(!model.inFlight());
        QCOMPARE(model.errorText(), QString());
        QCOMPARE(model.signInPage(), QString());
        QCOMPARE(errors.count(), 2); // the browser's error, then cleared: no "cancelled" between
    }

    void tryAgainAfterARefusedKeyringLeavesTheGate()
    {
        Gate g(false);
        g.h.saveSession(g.h.jwt(3600), QStringLiteral("refresh-1"));
        g.h.keychain.readFailures.insert(QStringLiteral("auth_session_v2"), -25293);
        g.make();
        QVERIFY(!g.h.service->isSignedIn());
        SignInModel model(*g.h.service);
        QCOMPARE(model.keychainIssueText(), SignInTexts::keychainIssueMessage(SavedSessionIssue::fromStatus(-25293)));
        QSignalSpy changed(&model, &SignInModel::keychainIssueChanged);
        g.h.keychain.readFailures.clear(); // the user unlocked the keyring
        model.retryKeychain();
        QVERIFY(g.h.service->isSignedIn());
        QCOMPARE(model.keychainIssueText(), QString());
        QVERIFY(changed.count() >= 1);
    }
};

QUORVIK_TEST_GUILESS_MAIN(tst_SignInModel)

} // namespace SignInModelTests

#include "tst_SignInModel.moc"
