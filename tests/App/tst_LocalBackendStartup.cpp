// The program's own backend at its start: with none configured, the local backend's
// address becomes the one every service reads; a configured backend is left alone; a
// port another program holds is said in the log and in a window, and the program goes
// on starting.
#include "App/LocalBackendStartup.h"

#include "Config/AppConstants.h"
#include "support/FakeLocalBackendRunner.h"
#include "support/LogCapture.h"
#include "support/TestEntry.h"

#include <QApplication>
#include <QLabel>
#include <QTemporaryDir>
#include <QtTest>

namespace LocalBackendStartupTests {

using namespace quorvik;
using quorvik::test::FakeLocalBackendRunner;
using quorvik::test::LogCapture;

namespace {

constexpr quint16 port = 47001;

// The settings the local backend's start sets, restored at the end of a test.
class SavedSettings {
public:
    SavedSettings()
    {
        for (const char* name : names)
            m_saved.append(qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt);
        for (const char* name : names)
            qunsetenv(name);
    }
    ~SavedSettings()
    {
        for (qsizetype i = 0; i < m_saved.size(); ++i) {
            if (m_saved[i])
                qputenv(names[i], *m_saved[i]);
            else
                qunsetenv(names[i]);
        }
    }

private:
    static constexpr const char* names[] = { "QUORVIK_BACKEND_URL", "QUORVIK_WEBSITE_URL", "QUORVIK_FUNCTIONS_URL",
        "QUORVIK_OAUTH_CLIENT_ID", "QUORVIK_ANON_KEY" };
    QList<std::optional<QByteArray>> m_saved;
};

} // namespace

class tst_LocalBackendStartup : public QObject {
    Q_OBJECT
private slots:
    void withoutABackendTheLocalOneIsStartedAndUsed()
    {
        SavedSettings saved;
        QTemporaryDir runtime;
        auto runner = std::make_unique<FakeLocalBackendRunner>();
        FakeLocalBackendRunner& fake = *runner;
        {
            LocalBackendStartup startup(std::move(runner), port, runtime.path());
            QVERIFY(!AppConstants::backendConfigured());
            startup.prepare();
            QCOMPARE(fake.started, QList<quint16> { port });
            QVERIFY(!startup.failure());
            QVERIFY(!startup.showFailure());
            // Every address the services form is the local backend's.
            QCOMPARE(AppConstants::supabaseURL(), QUrl(QStringLiteral("http://127.0.0.1:47001")));
            QCOMPARE(AppConstants::authBaseURL(), QUrl(QStringLiteral("http://127.0.0.1:47001/auth/v1")));
            QCOMPARE(AppConstants::oauthAuthorizationEndpoint(),
                QUrl(QStringLiteral("http://127.0.0.1:47001/oauth/authorize")));
            QCOMPARE(
                AppConstants::liveTranscribeEndpoint(), QUrl(QStringLiteral("ws://127.0.0.1:47001/transcribe-stream")));
            QCOMPARE(AppConstants::oauthClientID(), QStringLiteral("quorvik-local"));
            QVERIFY(AppConstants::backendConfigured());
        }
        // Its end stops the backend it started.
        QCOMPARE(fake.stopped.size(), 1);
    }

    void aConfiguredBackendIsLeftAlone_data()
    {
        QTest::addColumn<QByteArray>("url");
        QTest::addColumn<bool>("configured");
        QTest::newRow("a deployment") << QByteArray("https://backend.example.org") << true;
        QTest::newRow("a loopback server") << QByteArray("http://127.0.0.1:54321") << true;
        QTest::newRow("the build's placeholder") << QByteArray("https://backend.invalid") << false;
        QTest::newRow("empty") << QByteArray("") << false;
    }
    void aConfiguredBackendIsLeftAlone()
    {
        QFETCH(QByteArray, url);
        QFETCH(bool, configured);
        SavedSettings saved;
        qputenv("QUORVIK_BACKEND_URL", url);
        QTemporaryDir runtime;
        auto runner = std::make_unique<FakeLocalBackendRunner>();
        FakeLocalBackendRunner& fake = *runner;
        LocalBackendStartup startup(std::move(runner), port, runtime.path());
        QCOMPARE(AppConstants::backendConfigured(), configured);
        startup.prepare();
        QCOMPARE(fake.started.isEmpty(), configured);
        if (configured)
            QCOMPARE(qgetenv("QUORVIK_BACKEND_URL"), url);
    }

    void aTakenPortIsSaidOnScreenAndInTheLog()
    {
        SavedSettings saved;
        QTemporaryDir runtime;
        auto runner = std::make_unique<FakeLocalBackendRunner>();
        runner->startError = LocalBackendError { LocalBackendError::Kind::portTaken, port, QStringLiteral("in use") };
        LogCapture log(QStringLiteral("local-backend"));
        LocalBackendStartup startup(std::move(runner), port, runtime.path());
        startup.prepare();
        QVERIFY(startup.failure());
        QCOMPARE(log.matching(QStringLiteral("local_backend_port_taken")).size(), 1);
        // The program goes on with no backend: every request fails rather than going astray.
        QVERIFY(!AppConstants::backendConfigured());

        QMessageBox* box = startup.showFailure();
        QVERIFY(box);
        QVERIFY(QTest::qWaitForWindowExposed(box));
        QVERIFY(box->text().contains(QStringLiteral("port 47001")));
        QVERIFY(box->text().contains(QStringLiteral("in use by another program")));
        QVERIFY(QApplication::topLevelWidgets().contains(box));
        // Shown once: a second call brings the same window.
        QCOMPARE(startup.showFailure(), box);
        box->close();
        QTRY_VERIFY(!QApplication::topLevelWidgets().contains(box));
    }
};

QUORVIK_TEST_MAIN(tst_LocalBackendStartup)

} // namespace LocalBackendStartupTests

#include "tst_LocalBackendStartup.moc"
