/*
 * Checks how service addresses and the OAuth client ID are derived from environment variables. A
 * test sets a variable and then asks for the endpoint, which has to follow the setting of that
 * moment. init() runs before each test function and row and resets the three URL variables, so a
 * test may change those without cleaning up. A setting that breaks the rules on plain http gives
 * an empty URL and no error.
 */
#include "Config/AppConstants.h"

#include "support/TestEntry.h"

#include <QTest>

namespace AppConstantsTests {

using namespace quorvik;

class tst_AppConstants : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        // The slash at the end must not be doubled: the endpoints expected below have a single one
        // after the host.
        qputenv("QUORVIK_BACKEND_URL", "https://project.example.org/");
        qputenv("QUORVIK_WEBSITE_URL", "https://www.example.org");
        qunsetenv("QUORVIK_FUNCTIONS_URL");
    }

    void callbackURL()
    {
        // The callback is a fixed loopback address and follows neither of the hosts set in init().
        QCOMPARE(AppConstants::oauthCallbackURL().toString(), QStringLiteral("http://127.0.0.1:45821/oauth/callback"));
    }

    void endpointsFollowTheProject()
    {
        QCOMPARE(AppConstants::oauthAuthorizationEndpoint().toString(),
            QStringLiteral("https://www.example.org/oauth/authorize"));
        QCOMPARE(AppConstants::transcribeEndpoint().toString(),
            QStringLiteral("https://project.example.org/functions/v1/transcribe"));
        QCOMPARE(AppConstants::vocabularyTermsEndpoint().toString(),
            QStringLiteral("https://project.example.org/rest/v1/vocabulary_terms"));
        QCOMPARE(AppConstants::authBaseURL().toString(), QStringLiteral("https://project.example.org/auth/v1"));
        // The live endpoint swaps https for wss and sits at the root of the host, not below
        // functions/v1.
        QCOMPARE(AppConstants::liveTranscribeEndpoint().toString(),
            QStringLiteral("wss://project.example.org/transcribe-stream"));

        // Changed after the first calls, so a value cached by them would still show the old host.
        qputenv("QUORVIK_BACKEND_URL", "https://other.example.net");
        for (const QUrl& url :
            { AppConstants::transcribeEndpoint(), AppConstants::cleanupEndpoint(), AppConstants::rewriteEndpoint(),
                AppConstants::askEndpoint(), AppConstants::reportTranscriptionQualityEndpoint(),
                AppConstants::reportPasteTargetEndpoint(), AppConstants::vocabularyTermsEndpoint(),
                AppConstants::attachRecordingAudioEndpoint(), AppConstants::liveTranscribeEndpoint() })
            QCOMPARE(url.host(), QStringLiteral("other.example.net"));
    }

    void functionsHost()
    {
        // For the live socket the functions address takes precedence over the backend's. Once it
        // is removed the backend counts again, and its plain http becomes ws.
        qputenv("QUORVIK_FUNCTIONS_URL", "https://project.functions.example.org");
        QCOMPARE(AppConstants::liveTranscribeEndpoint().toString(),
            QStringLiteral("wss://project.functions.example.org/transcribe-stream"));
        qputenv("QUORVIK_BACKEND_URL", "http://127.0.0.1:5555");
        qunsetenv("QUORVIK_FUNCTIONS_URL");
        QCOMPARE(
            AppConstants::liveTranscribeEndpoint().toString(), QStringLiteral("ws://127.0.0.1:5555/transcribe-stream"));
    }

    void plainHttpOnlyForLoopback_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("https") << "https://example.org" << true;
        QTest::newRow("http remote") << "http://example.org" << false;
        QTest::newRow("http 127.0.0.1") << "http://127.0.0.1:8080" << true;
        // Loopback covers further 127 addresses, not just the usual one.
        QTest::newRow("http 127.5.0.1") << "http://127.5.0.1" << true;
        QTest::newRow("http localhost") << "http://localhost:1" << true;
        QTest::newRow("http ::1") << "http://[::1]:9" << true;
        // This name merely begins like a loopback address and could resolve to a remote machine,
        // so a prefix test on the host would not do.
        QTest::newRow("http lookalike host") << "http://127.0.0.1.example.org" << false;
        QTest::newRow("ftp") << "ftp://example.org" << false;
    }
    void plainHttpOnlyForLoopback()
    {
        QFETCH(QString, url);
        QFETCH(bool, allowed);
        QCOMPARE(AppConstants::isAllowedServiceURL(QUrl(url)), allowed);
    }

    void insecureSettingGivesNoEndpoint()
    {
        // Plain http to a remote host, refused in the table above, leaves the HTTP and the live
        // endpoint without an address.
        qputenv("QUORVIK_BACKEND_URL", "http://project.example.org");
        QVERIFY(AppConstants::transcribeEndpoint().isEmpty());
        QVERIFY(AppConstants::liveTranscribeEndpoint().isEmpty());
    }

    void updateFeedMustBeHttps()
    {
        // init() does not touch this variable, so the test clears it before and after itself.
        qunsetenv("QUORVIK_UPDATE_FEED_URL");
        QCOMPARE(AppConstants::updateFeedURL(), QUrl()); // the build default: no feed
        qputenv("QUORVIK_UPDATE_FEED_URL", "https://updates.example.org/feed.json");
        QCOMPARE(AppConstants::updateFeedURL(), QUrl("https://updates.example.org/feed.json"));
        // A feed over plain http is treated like no feed at all.
        qputenv("QUORVIK_UPDATE_FEED_URL", "http://updates.example.org/feed.json");
        QCOMPARE(AppConstants::updateFeedURL(), QUrl());
        qunsetenv("QUORVIK_UPDATE_FEED_URL");
    }

    void clientIDIsTrimmed_data()
    {
        QTest::addColumn<QString>("raw");
        QTest::addColumn<QString>("expected");
        // Trimming affects just the ends: the space inside the ID stays. An ID of nothing but
        // spaces ends up empty.
        QTest::newRow("spaces and newline") << "  client id\n"
                                            << "client id";
        QTest::newRow("only spaces") << "   "
                                     << "";
        QTest::newRow("empty") << ""
                               << "";
    }
    void clientIDIsTrimmed()
    {
        QFETCH(QString, raw);
        QFETCH(QString, expected);
        qputenv("QUORVIK_OAUTH_CLIENT_ID", raw.toUtf8());
        QCOMPARE(AppConstants::oauthClientID(), expected);
    }
};

QUORVIK_TEST_GUILESS_MAIN(tst_AppConstants)

} // namespace AppConstantsTests

#include "tst_AppConstants.moc"
