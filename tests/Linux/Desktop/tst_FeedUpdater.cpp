/*
 * Tests the update check against a scripted HTTP backend and a fake workspace that keeps the URLs
 * it was asked to open. A check fetches the JSON feed, compares its version with the one given to
 * the updater, and reports its outcome through checkFinished. Only a newer version opens the
 * download page; bad feeds, HTTP errors and a dropped connection have to end as failed. With an
 * unusable feed address no check starts at all.
 */
#include "Linux/Desktop/FeedUpdater.h"
#include "support/FakeWorkspace.h"
#include "support/TestBackend.h"
#include "support/TestEntry.h"

#include <QSignalSpy>
#include <QTest>

namespace FeedUpdaterTests {

using namespace quorvik;
using namespace quorvik::test;
using Outcome = FeedUpdater::Outcome;

class tst_FeedUpdater : public QObject {
    Q_OBJECT
private slots:
    void checksTheFeed_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<Outcome>("outcome");
        QTest::addColumn<bool>("opens");
        // A valid page address, so that the rows using it differ only in version or status.
        const QByteArray page = "\"url\":\"https://quorvik.example/download\"";
        // The updater under test is built as 0.1.0: 0.2.0 is newer, while 0.1.0 and 0.0.9 in the
        // next rows are not and open nothing.
        QTest::newRow("newer") << 200 << "{\"version\":\"0.2.0\"," + page + "}" << Outcome::updateAvailable << true;
        QTest::newRow("same") << 200 << "{\"version\":\"0.1.0\"," + page + "}" << Outcome::upToDate << false;
        QTest::newRow("older") << 200 << "{\"version\":\"0.0.9\"," + page + "}" << Outcome::upToDate << false;
        // 9.0 is newer than 0.1.0, so in this row and the next only the page's scheme can be the
        // reason for failing.
        QTest::newRow("plain http page") << 200
                                         << QByteArray("{\"version\":\"9.0\",\"url\":\"http://quorvik.example/x\"}")
                                         << Outcome::failed << false;
        QTest::newRow("script page") << 200 << QByteArray("{\"version\":\"9.0\",\"url\":\"javascript:alert(1)\"}")
                                     << Outcome::failed << false;
        QTest::newRow("no version") << 200 << "{" + page + "}" << Outcome::failed << false;
        QTest::newRow("not json") << 200 << QByteArray("<html>") << Outcome::failed << false;
        // The body alone would announce an update, so the failure has to come from the status.
        QTest::newRow("server error") << 500 << "{\"version\":\"9.0\"," + page + "}" << Outcome::failed << false;
        QTest::newRow("redirect") << 302 << QByteArray() << Outcome::failed << false;
    }
    void checksTheFeed()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(Outcome, outcome);
        QFETCH(bool, opens);
        TestBackend backend;
        backend.route("GET", QStringLiteral("/feed.json"), ScriptedReply::json(status, body));
        FakeWorkspace workspace;
        FeedUpdater updater(backend.url(QStringLiteral("/feed.json")), QVersionNumber(0, 1, 0), workspace);
        QVERIFY(updater.canCheckForUpdates());
        QSignalSpy can(&updater, &Updater::canCheckForUpdatesChanged);
        QSignalSpy done(&updater, &FeedUpdater::checkFinished);
        updater.checkForUpdates();
        // The event loop has not run since the call, so checkForUpdates itself has to clear this
        // before any reply is in.
        QVERIFY(!updater.canCheckForUpdates());
        updater.checkForUpdates(); // one check at a time
        // The spy's wait notices only signals sent while it runs. The reply needs the event loop,
        // so the outcome cannot have come before.
        QVERIFY(done.wait());
        QCOMPARE(done.first().first().value<Outcome>(), outcome);
        // One request for two calls: the second is dropped, not sent later.
        QCOMPARE(backend.requests().size(), 1);
        QCOMPARE(workspace.opened.size(), opens ? 1 : 0);
        if (opens)
            QCOMPARE(workspace.opened.first(), QUrl(QStringLiteral("https://quorvik.example/download")));
        QVERIFY(updater.canCheckForUpdates());
        // One change when the check began and one when it ended; the ignored second call adds
        // none.
        QCOMPARE(can.count(), 2);
    }

    void noUsableFeedMeansNoCheck_data()
    {
        QTest::addColumn<QUrl>("feed");
        // An empty URL means that there is no feed.
        QTest::newRow("none") << QUrl();
        QTest::newRow("http elsewhere") << QUrl(QStringLiteral("http://updates.example/feed.json"));
        QTest::newRow("file") << QUrl(QStringLiteral("file:///tmp/feed.json"));
    }
    void noUsableFeedMeansNoCheck()
    {
        QFETCH(QUrl, feed);
        FakeWorkspace workspace;
        FeedUpdater updater(feed, QVersionNumber(0, 1), workspace);
        QVERIFY(!updater.canCheckForUpdates());
        QSignalSpy done(&updater, &FeedUpdater::checkFinished);
        updater.checkForUpdates();
        QVERIFY(!updater.isChecking());
        // Not even a failed outcome is sent, so a caller must look at canCheckForUpdates first and
        // not wait for this signal.
        QCOMPARE(done.count(), 0);
    }

    void droppedConnectionFails()
    {
        TestBackend backend;
        backend.route("GET", QStringLiteral("/feed.json"), ScriptedReply::drop());
        FakeWorkspace workspace;
        FeedUpdater updater(backend.url(QStringLiteral("/feed.json")), QVersionNumber(0, 1), workspace);
        QSignalSpy done(&updater, &FeedUpdater::checkFinished);
        updater.checkForUpdates();
        // A failure without any HTTP status must still finish the check, or a caller waiting for
        // the signal would never hear back.
        QVERIFY(done.wait());
        QCOMPARE(done.first().first().value<Outcome>(), Outcome::failed);
        QVERIFY(workspace.opened.isEmpty());
    }
};

QUORVIK_TEST_GUILESS_MAIN(tst_FeedUpdater)

} // namespace FeedUpdaterTests

#include "tst_FeedUpdater.moc"
