/*
 * Drives the speech model manager against a fake asset inventory and checks the states it
 * publishes, the locale it picks and the lines it logs. A refresh resolves an English locale and
 * maps the inventory's status to a state. An install asks for an installation, runs it if there is
 * one, and trusts the inventory's status afterwards rather than the end of the install. Tests of a
 * running download step through it with a hand-driven sleep, so a poll happens when the test says
 * so.
 */
#include "OnDevice/SystemRecognizer/AppleSpeechModelManager.h"

#include "support/FakeSpeechAssetInventory.h"
#include "support/LogCapture.h"
#include "support/ManualSleep.h"
#include "support/TestEntry.h"

#include <QCoroTask>
#include <QTest>

#include <cmath>

namespace AppleSpeechModelManagerTests {

using namespace quorvik;
using namespace quorvik::test;
using Status = SpeechAssetInventory::Status;

namespace {

const QString category = QString::fromLatin1(LogCategory::appleSpeechModel);

// Every state the manager publishes, in order.
struct StateLog {
    QList<AppleSpeechModelState> states;
    // Starts with the next change, so the state at construction is not in the list. The connection
    // holds a pointer to this object, so it must stay in place and the manager must not publish
    // after it is gone. Declaring it after the manager in the same scope does for these tests.
    explicit StateLog(AppleSpeechModelManager& manager)
    {
        QObject::connect(&manager, &AppleSpeechModelManager::stateChanged, &manager,
            [this, &manager] { states.append(manager.state()); });
    }
};

// Blocks until the task is done, so it suits calls that end by themselves. A download that waits
// to be released would never return from it; installInto is for those.
template <typename T> T run(QCoro::Task<T>&& task)
{
    return QCoro::waitFor(std::move(task));
}

// Lets a test go on while the install is suspended. There are two flags because a false installed
// alone could mean either a failure or an install still running. All three references must outlive
// the task.
QCoro::Task<> installInto(AppleSpeechModelManager& manager, bool& installed, bool& finished)
{
    auto installing = manager.install();
    installed = co_await installing;
    finished = true;
}

} // namespace

class tst_AppleSpeechModelManager : public QObject {
    Q_OBJECT
private slots:
    // Without a recogniser in the build nothing is asked and nothing logged.
    void unsupportedBuild()
    {
        FakeSpeechAssetInventory inventory;
        inventory.available = false;
        LogCapture log(category);
        AppleSpeechModelManager manager(inventory);
        QCOMPARE(manager.state(), AppleSpeechModelState::unsupportedOS());
        StateLog published(manager);
        run(manager.refresh());
        QVERIFY(!run(manager.install()));
        // Refresh and install each publish the state, though it does not change; a listener gets a
        // signal for each call.
        QCOMPARE(published.states,
            (QList<AppleSpeechModelState> {
                AppleSpeechModelState::unsupportedOS(), AppleSpeechModelState::unsupportedOS() }));
        QCOMPARE(inventory.calls(), 0);
        QVERIFY(log.lines().isEmpty());
    }

    // The asked column lists the locale queries in order. A supported English locale is taken at
    // once, and one without an equivalent falls back to en-US with a second query. A French locale
    // goes straight to en-US, even though the fake would have accepted it.
    void localeResolution_data()
    {
        QTest::addColumn<QString>("current");
        QTest::addColumn<bool>("ownSupported");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QStringList>("asked");

        QTest::newRow("British English supported") << "en-GB" << true << "en-GB" << QStringList { "en-GB" };
        QTest::newRow("British English without an equivalent")
            << "en-GB" << false << "en-US" << QStringList { "en-GB", "en-US" };
        QTest::newRow("French: never passed on") << "fr-FR" << true << "en-US" << QStringList { "en-US" };
        QTest::newRow("no language") << "" << true << "en-US" << QStringList { "en-US" };
    }
    void localeResolution()
    {
        QFETCH(QString, current);
        QFETCH(bool, ownSupported);
        QFETCH(QString, expected);
        QFETCH(QStringList, asked);

        FakeSpeechAssetInventory inventory;
        if (ownSupported)
            inventory.equivalents.insert(current, current);
        AppleSpeechModelManager manager(inventory, { [current] { return current; }, {} });
        QCOMPARE(manager.state(), AppleSpeechModelState::checking());
        // No locale is known before the first refresh, so callers have to allow for an empty one.
        QVERIFY(!manager.locale());
        run(manager.refresh());
        QCOMPARE(manager.locale(), std::optional(expected));
        QCOMPARE(inventory.localeQueries, asked);
        // The status is asked once, and for the chosen locale rather than the current one.
        QCOMPARE(inventory.statusQueries, QStringList { expected });
    }

    // No English locale at all: the refresh says so, an earlier locale stays.
    void noSupportedLocale()
    {
        FakeSpeechAssetInventory inventory;
        AppleSpeechModelManager manager(inventory, { [] { return QStringLiteral("en-US"); }, {} });
        run(manager.refresh());
        QCOMPARE(manager.locale(), std::optional(QStringLiteral("en-US")));
        // The first refresh found en-US. With no equivalents left the second must fail, which
        // tells a kept locale from one that was never set.
        inventory.equivalents.clear();
        LogCapture log(category);
        StateLog published(manager);
        run(manager.refresh());
        QCOMPARE(published.states,
            (QList<AppleSpeechModelState> {
                AppleSpeechModelState::checking(), AppleSpeechModelState::unsupportedLocale() }));
        QCOMPARE(log.lines(), QStringList { "PocketSphinx: no supported English locale" });
        QCOMPARE(manager.locale(), std::optional(QStringLiteral("en-US")));
        // The install says nothing of it.
        log.reset();
        QVERIFY(!run(manager.install()));
        QCOMPARE(manager.state(), AppleSpeechModelState::unsupportedLocale());
        QVERIFY(log.lines().isEmpty());
    }

    // A download already under way is shown at 0.0, since a status carries no progress. Only the
    // installed status makes the manager ready.
    void statusMapping_data()
    {
        QTest::addColumn<Status>("status");
        QTest::addColumn<AppleSpeechModelState>("expected");
        QTest::addColumn<QString>("line");

        QTest::newRow("unsupported") << Status::unsupported << AppleSpeechModelState::unsupportedLocale()
                                     << "PocketSphinx asset for en-US: unsupported";
        QTest::newRow("supported") << Status::supported << AppleSpeechModelState::notDownloaded()
                                   << "PocketSphinx asset for en-US: supported";
        QTest::newRow("downloading") << Status::downloading << AppleSpeechModelState::downloading(0.0)
                                     << "PocketSphinx asset for en-US: downloading";
        QTest::newRow("installed") << Status::installed << AppleSpeechModelState::ready()
                                   << "PocketSphinx asset for en-US: installed";
    }
    void statusMapping()
    {
        QFETCH(Status, status);
        QFETCH(AppleSpeechModelState, expected);
        QFETCH(QString, line);

        FakeSpeechAssetInventory inventory;
        inventory.currentStatus = status;
        AppleSpeechModelManager manager(inventory, { [] { return QStringLiteral("en-US"); }, {} });
        LogCapture log(category);
        StateLog published(manager);
        run(manager.refresh());
        // The refresh passes through checking even when the answer comes at once.
        QCOMPARE(published.states, (QList<AppleSpeechModelState> { AppleSpeechModelState::checking(), expected }));
        QCOMPARE(manager.isReady(), status == Status::installed);
        QCOMPARE(log.lines(), QStringList { line });
    }

    // Installed already: no request comes back, the state passes through downloading.
    void installWhenInstalled()
    {
        FakeSpeechAssetInventory inventory;
        inventory.currentStatus = Status::installed;
        // A null installation is a successful answer meaning there is nothing to install. It
        // differs from the error used in the failure tests.
        inventory.request = std::shared_ptr<SpeechAssetInstallation>();
        AppleSpeechModelManager manager(inventory, { [] { return QStringLiteral("en-US"); }, {} });
        LogCapture log(category);
        StateLog published(manager);
        // Called without a refresh before it, so the install has to find the locale by itself. No
        // line about downloading is logged, because nothing was downloaded.
        QVERIFY(run(manager.install()));
        QCOMPARE(published.states,
            (QList<AppleSpeechModelState> { AppleSpeechModelState::downloading(0.0), AppleSpeechModelState::ready() }));
        QCOMPARE(log.lines(), QStringList { "PocketSphinx model ready for en-US" });
    }

    // The model files are missing and nothing can fetch them: the reason is shown.
    void installFailures_data()
    {
        QTest::addColumn<bool>("requestFails");
        QTest::addColumn<Status>("finalStatus");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("line");

        const QString missing = "The English speech model is not installed. Install the package pocketsphinx-en-us.";
        QTest::newRow("no request can be made")
            << true << Status::supported << missing << "PocketSphinx model install failed: " + missing;
        QTest::newRow("finished but supported")
            << false << Status::supported << AppleSpeechModelManager::unfinishedInstallMessage
            << "PocketSphinx model install finished but status is supported";
        QTest::newRow("finished but downloading")
            << false << Status::downloading << AppleSpeechModelManager::unfinishedInstallMessage
            << "PocketSphinx model install finished but status is downloading";
    }
    // There are two ways to fail. A refused request passes its own message to both the state and
    // the log. An install that ends without the installed status shows a fixed message, while the
    // log names the status found.
    void installFailures()
    {
        QFETCH(bool, requestFails);
        QFETCH(Status, finalStatus);
        QFETCH(QString, message);
        QFETCH(QString, line);

        FakeSpeechAssetInventory inventory;
        // This status is what the manager finds after the empty installation, so success is not
        // assumed from the missing request.
        inventory.currentStatus = finalStatus;
        if (requestFails)
            inventory.request = tl::unexpected(message);
        else
            inventory.request = std::shared_ptr<SpeechAssetInstallation>();
        AppleSpeechModelManager manager(inventory, { [] { return QStringLiteral("en-US"); }, {} });
        LogCapture log(category);
        QVERIFY(!run(manager.install()));
        QCOMPARE(manager.state(), AppleSpeechModelState::failed(message));
        QCOMPARE(log.lines(LogSeverity::error), QStringList { line });
    }

    // A download: progress every 0.2 s, clamped; no refresh or second install meanwhile.
    void downloadWithProgress()
    {
        FakeSpeechAssetInventory inventory;
        auto installation = std::make_shared<FakeSpeechAssetInstallation>();
        // The fake must change the status when it completes, because the manager asks for it again
        // and would otherwise report an unfinished install.
        installation->onInstalled = [&inventory] { inventory.currentStatus = Status::installed; };
        inventory.request = std::shared_ptr<SpeechAssetInstallation>(installation);
        ManualSleep sleep;
        AppleSpeechModelManager manager(inventory, { [] { return QStringLiteral("en-US"); }, sleep.sleep() });
        LogCapture log(category);
        StateLog published(manager);

        bool finished = false;
        bool installed = false;
        auto installing = installInto(manager, installed, finished);
        // The install is now suspended inside the installation, and the progress watcher has asked
        // for its first sleep but read nothing yet.
        QTRY_VERIFY(installation->running);
        QCOMPARE(sleep.requested, (QList<std::chrono::milliseconds> { std::chrono::milliseconds(200) }));
        QCOMPARE(manager.state(), AppleSpeechModelState::downloading(0.0));

        // Out-of-range progress is clamped to 0 to 1: 1.2 becomes 1.0 and -0.1 becomes 0.0. NaN
        // fails ordinary comparisons, so a plain clamp could let it through; it has to be shown as
        // 0.0.
        const QList<double> reported { 0.4, 1.2, -0.1, std::nan("") };
        const QList<double> shown { 0.4, 1.0, 0.0, 0.0 };
        for (qsizetype i = 0; i < reported.size(); ++i) {
            installation->fraction = reported[i];
            emit sleep.elapse();
            // One sleep was requested at the start and one more follows each poll, so after the
            // first poll (i = 0) there are 2. Waiting for the new request makes sure the fraction
            // has been read before the state is compared.
            QTRY_COMPARE(sleep.requested.size(), i + 2);
            QCOMPARE(manager.state(), AppleSpeechModelState::downloading(shown[i]));
            // Done at 0.4 and not at 0.0, so a second install that restarted the progress would be
            // noticed.
            if (i == 0) {
                // Busy: a refresh and a second install change nothing and ask nothing.
                const int calls = inventory.calls();
                const qsizetype before = published.states.size();
                run(manager.refresh());
                QVERIFY(!run(manager.install()));
                QCOMPARE(inventory.calls(), calls);
                QCOMPARE(published.states.size(), before);
                QCOMPARE(manager.state(), AppleSpeechModelState::downloading(0.4));
            }
        }
        // Lets the installation complete while the watcher is still asleep, which leaves the late
        // wake-up tested at the end.
        installation->release();
        QTRY_VERIFY(finished);
        QVERIFY(installed);
        QCOMPARE(manager.state(), AppleSpeechModelState::ready());
        QCOMPARE(log.lines(),
            (QStringList { "PocketSphinx: downloading model for en-US", "PocketSphinx model ready for en-US" }));
        // The watcher stopped with the install: a late wake-up publishes nothing.
        const qsizetype before = published.states.size();
        emit sleep.elapse();
        QTRY_COMPARE(sleep.waiting, 0);
        QCOMPARE(published.states.size(), before);
    }

    void downloadFails()
    {
        FakeSpeechAssetInventory inventory;
        auto installation = std::make_shared<FakeSpeechAssetInstallation>();
        installation->outcome = tl::unexpected(QStringLiteral("The network connection was lost."));
        inventory.request = std::shared_ptr<SpeechAssetInstallation>(installation);
        ManualSleep sleep;
        AppleSpeechModelManager manager(inventory, { [] { return QStringLiteral("en-US"); }, sleep.sleep() });
        LogCapture log(category);
        bool finished = false;
        // Starts as true, so the false checked below must have come from the install.
        bool installed = true;
        auto installing = installInto(manager, installed, finished);
        QTRY_VERIFY(installation->running);
        // The preset outcome is delivered now, and its text must appear unchanged in the state and
        // after the prefix in the log.
        installation->release();
        QTRY_VERIFY(finished);
        QVERIFY(!installed);
        QCOMPARE(manager.state(), AppleSpeechModelState::failed("The network connection was lost."));
        QCOMPARE(log.lines(LogSeverity::error),
            QStringList { "PocketSphinx model install failed: The network connection was lost." });
        // A poll after the failure publishes nothing.
        emit sleep.elapse();
        // Waiting for the sleeper to leave shows that the old poll has run. The failed state must
        // survive it and not fall back to downloading.
        QTRY_COMPARE(sleep.waiting, 0);
        QCOMPARE(manager.state(), AppleSpeechModelState::failed("The network connection was lost."));
    }
};

QUORVIK_TEST_GUILESS_MAIN(tst_AppleSpeechModelManager)

} // namespace AppleSpeechModelManagerTests

#include "tst_AppleSpeechModelManager.moc"
