/*
 * Checks the tray menu at two levels. The first tests fill a plain Inputs value, pass it to
 * TrayMenuModel::build and compare titles, order, actions and enabled flags in the entries it
 * returns, with no window or service involved. The later ones build a ServiceContainer over fakes
 * and a test backend, let a TrayMenu fill a real QMenu from it, then change the account, history
 * or hotkeys and wait for the menu to follow. Those changes reach the menu through the event loop,
 * so these tests poll for a result and look actions up again by object name instead of keeping old
 * pointers.
 */
#include "Account/AuthRecords.h"
#include "App/FakePlatformRoles.h"
#include "App/QtWindowHost.h"
#include "App/ServiceContainer.h"
#include "App/TrayMenu.h"
#include "App/TrayMenuModel.h"
#include "Config/UserDefaults.h"
#include "Shell/QuorvikAppDelegate.h"
#include "Utilities/NotificationCenter.h"
#include "support/LogCapture.h"
#include "support/TestBackend.h"
#include "support/TestEntry.h"

#include <QApplication>
#include <QCoro/QCoroTask>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace TrayMenuModelTests {

using namespace quorvik;
using namespace quorvik::test;

namespace {

using Entry = TrayMenuModel::Entry;

// Serves as the record and the rewrite binding. Expected titles are made with its displayString(),
// so the tests don't depend on how a binding is spelled out.
const HotkeyBinding shiftSuperSpace { 49, HotkeyBinding::commandMask | HotkeyBinding::shiftMask };

// Each entry gets a fresh id, so entries with the same text still count as different ones.
ClipboardEntry historyEntry(const QString& text)
{
    ClipboardEntry entry;
    entry.id = QUuid::createUuid();
    entry.text = text;
    entry.createdAt = QDateTime::currentDateTimeUtc();
    return entry;
}

// Flattens one level of a menu so that its whole shape, separators included, compares as a single
// list. Children are not entered; a submenu's list is passed in by itself.
QStringList titles(const QList<Entry>& entries)
{
    QStringList out;
    for (const Entry& e : entries)
        out << (e.kind == Entry::Kind::separator ? QStringLiteral("---") : e.title);
    return out;
}

// Looks through the top level alone and returns a reference into the model's own list, not a copy.
// An unknown name gives a shared empty entry, so a missing item shows up as a wrong title or
// action in the comparison that follows.
const Entry& byName(const TrayMenuModel& model, const QString& objectName)
{
    static const Entry none;
    for (const Entry& e : model.entries)
        if (e.objectName == objectName)
            return e;
    return none;
}

const Entry& recent(const TrayMenuModel& model)
{
    return byName(model, QStringLiteral("menu.recent"));
}

// The common starting point: user and signedIn are separate inputs and both are set here. The
// rewrite binding, the pipeline state and the pending list keep their defaults, which the menu
// shows as "Unbound", "Status: Ready" and "Saved for Retry (0)".
TrayMenuModel::Inputs signedInWith(QList<ClipboardEntry> history)
{
    TrayMenuModel::Inputs inputs;
    inputs.user = AuthUser { QStringLiteral("u"), QStringLiteral("u@x.io") };
    inputs.signedIn = true;
    inputs.history = std::move(history);
    inputs.recordBinding = shiftSuperSpace;
    return inputs;
}

// The tag becomes the last group of the id, padded with zeros to 12 digits: tag 3 ends in
// 000000000003. A one-digit tag can therefore be read back from the last character of the id.
PendingItem pendingAt(const QString& when, int tag)
{
    PendingItem item;
    item.id = QUuid::fromString(QStringLiteral("00000000-0000-0000-0000-%1").arg(tag, 12, 10, QChar(u'0')));
    item.createdAt = QDateTime::fromString(when, Qt::ISODate);
    return item;
}

} // namespace

// Each slot with a _data partner runs once per row of that table; the others run once. The slots
// share no members, so each one builds all it needs and can run alone.
class tst_TrayMenuModel : public QObject {
    Q_OBJECT
private slots:
    void transcriptionTitles_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("title");

        const QString sixty = QString(60, QChar(u'x'));
        // A line break turns into a space, which keeps the title on one line.
        QTest::newRow("two lines") << "first\nsecond"
                                   << "first second";
        // CR and LF are replaced one by one, so the pair leaves two spaces.
        QTest::newRow("CR LF") << "a\r\nb"
                               << "a  b";
        QTest::newRow("trimmed blanks and tabs") << " \t hello \t"
                                                 << "hello";
        QTest::newRow("60 shown whole") << sixty << sixty;
        // The limit is 60 characters before the ellipsis: 61 characters lose the last one and gain
        // "…", while the row above with exactly 60 stays whole.
        QTest::newRow("61 cut to 60") << sixty + "y" << sixty + "…";
        // Graphemes, not UTF-16 units: 61 flags are 122 code points.
        QTest::newRow("61 flags") << QString(61 * 1, QChar(u'x')).replace(QChar(u'x'), QStringLiteral("🇫🇷"))
                                  << QString(60, QChar(u'x')).replace(QChar(u'x'), QStringLiteral("🇫🇷")) + "…";
        // Nothing is left after trimming, so a placeholder stands in for a title that would be
        // empty.
        QTest::newRow("blank") << " \n\t\n"
                               << "No transcription";
        // Qt takes a single "&" in a menu text as the mnemonic mark and a tab as the start of the
        // shortcut column. Doubling the first and replacing the second with a space keeps both out
        // of that role.
        QTest::newRow("ampersand and tab shown literally") << "Tom & Jerry\tand co"
                                                           << "Tom && Jerry and co";
    }

    void transcriptionTitles()
    {
        QFETCH(QString, text);
        QFETCH(QString, title);
        // Just a user, here none, and a history are given: the recent list is filled from the
        // history even when nobody is signed in.
        const TrayMenuModel model = TrayMenuModel::build({ std::nullopt, { historyEntry(text) } });
        QCOMPARE(recent(model).children.first().title, title);
        QCOMPARE(recent(model).children.first().text, text); // what is pasted is the whole text
    }

    void signOutTitleShortensLongAddresses_data()
    {
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("title");
        // 18 letters and the 12 characters from the "@" on make exactly 30, the longest address
        // shown whole.
        const QString thirty = QStringLiteral("abcdefghijklmnopqr@example.com");
        QTest::newRow("30 shown whole") << thirty << "Sign out (" + thirty + ")";
        // One letter more makes 31. The first 29 characters and "…" are kept, so the shortened
        // form is again 30 long and has lost the last two letters.
        QTest::newRow("31 cut to 29") << "s" + thirty << "Sign out (" + ("s" + thirty).left(29) + "…)";
        QTest::newRow("ampersand") << "a&b@example.com"
                                   << "Sign out (a&&b@example.com)";
    }

    void signOutTitleShortensLongAddresses()
    {
        QFETCH(QString, email);
        QFETCH(QString, title);
        // Holds the rows to the lengths around the limit; they are 30, 31 and 15 characters long.
        QCOMPARE(email.size() <= 31, true);
        const TrayMenuModel model = TrayMenuModel::build({ AuthUser { QStringLiteral("u"), email }, {} });
        const auto signOut = std::find_if(model.entries.begin(), model.entries.end(),
            [](const Entry& e) { return e.action == TrayMenuModel::Action::signOut; });
        // Has to come before the title is read, since a search without a match ends at end(),
        // which must not be dereferenced.
        QVERIFY(signOut != model.entries.end());
        QCOMPARE(signOut->title, title);
    }

    void menuShapes()
    {
        // 25 entries are five more than the submenu shows, so the cut is exercised: "entry 0" to
        // "entry 19" appear in the list's order and "entry 20" to "entry 24" do not.
        QList<ClipboardEntry> history;
        for (int i = 0; i < 25; ++i)
            history << historyEntry(QStringLiteral("entry %1").arg(i));
        const TrayMenuModel full = TrayMenuModel::build(signedInWith(history));
        // Title and key hint travel in one string with a tab between them; a QMenu draws what
        // follows the tab in its shortcut column.
        const QString record = QStringLiteral("Start Recording\t") + shiftSuperSpace.displayString();
        QCOMPARE(titles(full.entries),
            (QStringList { "Open Quorvik", "---", "Status: Ready", "---", record, "Rewrite selection\tUnbound",
                "Saved for Retry (0)", "Recent Transcriptions", "---", "Onboarding…", "Settings…\tCtrl+,",
                "Sign out (u@x.io)", "---", "Quit Quorvik\tCtrl+Q" }));
        const QList<Entry>& items = recent(full).children;
        QCOMPARE(items.size(), 22); // the 20 newest, a separator and "Clear history…"
        QCOMPARE(items.at(0).title, QStringLiteral("entry 0"));
        QCOMPARE(items.at(19).title, QStringLiteral("entry 19"));
        QCOMPARE(items.at(20).kind, Entry::Kind::separator);
        QCOMPARE(items.at(21).title, QStringLiteral("Clear history…"));
        // An empty queue still gets one line, so the submenu never opens with nothing in it.
        QCOMPARE(titles(byName(full, QStringLiteral("menu.pending")).children), QStringList { "No saved dictations" });

        // Nobody signed in and no history: no sign-out item, one inactive line.
        const TrayMenuModel empty = TrayMenuModel::build({});
        // Skips the first seven entries, up to "Saved for Retry", as the wording of some of them
        // depends on the sign-in. What is compared starts at "Recent Transcriptions", and no
        // sign-out item stands between the settings and the last separator.
        QCOMPARE(titles(empty.entries).mid(7),
            (QStringList {
                "Recent Transcriptions", "---", "Onboarding…", "Settings…\tCtrl+,", "---", "Quit Quorvik\tCtrl+Q" }));
        // With no history the separator and "Clear history…" are gone as well, leaving the
        // placeholder as the one child.
        QCOMPARE(titles(recent(empty).children), QStringList { "No transcriptions yet" });
        QVERIFY(!recent(empty).children.first().enabled);
    }

    void pipelineItems_data()
    {
        using State = RecordingPipeline::PipelineState;
        QTest::addColumn<State>("state");
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("record");
        QTest::addColumn<bool>("recordEnabled");
        QTest::addColumn<bool>("rewriteEnabled");
        QTest::newRow("idle") << State::idle << true << "Status: Ready"
                              << "Start Recording" << true << true;
        // The record item stays enabled during a recording because it is also the way to stop it,
        // while a rewrite has to wait until the pipeline is idle.
        QTest::newRow("recording") << State::recording << true << "Status: Recording…"
                                   << "Stop Recording" << true << false;
        QTest::newRow("processing") << State::processing << true << "Status: Transcribing…"
                                    << "Transcribing…" << false << false;
        QTest::newRow("signed out") << State::idle << false << "Status: Sign in required"
                                    << "Sign in to record" << false << false;
        // The two items follow different inputs here: the status line tells what the pipeline is
        // doing, whereas the record item goes by the missing sign-in and is disabled.
        QTest::newRow("signed out, recording") << State::recording << false << "Status: Recording…"
                                               << "Sign in to record" << false << false;
    }
    void pipelineItems()
    {
        QFETCH(RecordingPipeline::PipelineState, state);
        QFETCH(bool, signedIn);
        TrayMenuModel::Inputs inputs = signedInWith({});
        // The user set by signedInWith stays in place, so the signed-out rows show that these
        // items go by the flag and not by the presence of a user.
        inputs.signedIn = signedIn;
        inputs.pipelineState = state;
        inputs.rewriteBinding = shiftSuperSpace;
        const TrayMenuModel model = TrayMenuModel::build(inputs);
        const Entry& status = byName(model, QStringLiteral("menu.status"));
        QTEST(status.title, "status");
        QVERIFY(!status.enabled);
        const Entry& record = byName(model, QStringLiteral("menu.record"));
        // The part before the tab is the title proper; the binding after it is left out of this
        // comparison.
        QTEST(record.title.section(u'\t', 0, 0), "record");
        // The action is the same in each row: the state changes the item's title and enabled flag,
        // not what it is wired to.
        QCOMPARE(record.action, TrayMenuModel::Action::toggleRecord);
        QTEST(record.enabled, "recordEnabled");
        const Entry& rewrite = byName(model, QStringLiteral("menu.rewrite"));
        QCOMPARE(rewrite.title, QStringLiteral("Rewrite selection\t") + shiftSuperSpace.displayString());
        QTEST(rewrite.enabled, "rewriteEnabled");

        // A capture saved for retry can be retried exactly when a rewrite can run.
        inputs.pending = { pendingAt(QStringLiteral("2026-01-01T10:00:00Z"), 1) };
        // A model is a snapshot of its inputs, so the added capture needs a new build to show.
        const TrayMenuModel withPending = TrayMenuModel::build(inputs);
        const Entry& retry = byName(withPending, QStringLiteral("menu.pending")).children.first();
        QCOMPARE(retry.action, TrayMenuModel::Action::retryPending);
        QTEST(retry.enabled, "rewriteEnabled");
    }

    // The record item's hint says when its binding does not work.
    void recordHint_data()
    {
        using K = GlobalHotkeyError::Kind;
        QTest::addColumn<std::optional<GlobalHotkeyError>>("refusal");
        // The suffix carries its own leading space and follows the binding's text, so the row
        // without a refusal expects the plain hint.
        QTest::addColumn<QString>("suffix");
        QTest::newRow("in force") << std::optional<GlobalHotkeyError>() << "";
        QTest::newRow("held by another program")
            << std::optional(GlobalHotkeyError { K::refused, 10 }) << " (in use by another program)";
        QTest::newRow("the program's own keys")
            << std::optional(GlobalHotkeyError { K::reserved }) << " (reserved by Quorvik)";
        QTest::newRow("no such key") << std::optional(GlobalHotkeyError { K::unsupportedKey })
                                     << " (key not available)";
        QTest::newRow("no display") << std::optional(GlobalHotkeyError { K::unavailable }) << " (not available)";
    }
    void recordHint()
    {
        QFETCH(std::optional<GlobalHotkeyError>, refusal);
        QFETCH(QString, suffix);
        TrayMenuModel::Inputs inputs = signedInWith({});
        inputs.recordRefusal = refusal;
        const Entry& record = byName(TrayMenuModel::build(inputs), QStringLiteral("menu.record"));
        QCOMPARE(record.title, QStringLiteral("Start Recording\t") + shiftSuperSpace.displayString() + suffix);
    }

    // Newest first; equal dates keep the queue's order (B, C, A for A older, B and C equal).
    void savedForRetryIsNewestFirstAndStable()
    {
        TrayMenuModel::Inputs inputs = signedInWith({});
        // Tag 1 is a day older than tags 2 and 3, which share one date. Newest first with ties in
        // queue order gives 2, 3, 1; simply reversing the queue would give 3, 2, 1.
        inputs.pending = { pendingAt(QStringLiteral("2026-01-01T10:00:00Z"), 1),
            pendingAt(QStringLiteral("2026-01-02T10:00:00Z"), 2),
            pendingAt(QStringLiteral("2026-01-02T10:00:00Z"), 3) };
        const TrayMenuModel model = TrayMenuModel::build(inputs);
        const Entry& pending = byName(model, QStringLiteral("menu.pending"));
        QCOMPARE(pending.title, QStringLiteral("Saved for Retry (3)"));
        QStringList order;
        for (const Entry& e : pending.children) {
            // The checks stop at the bullet; what the title says after it is not compared.
            QVERIFY(e.title.startsWith(QStringLiteral("Retry dictation • ")));
            // The entry's text ends with the last digit of the capture's id, which is the tag
            // given to pendingAt.
            order << e.text.right(1);
        }
        QCOMPARE(order, (QStringList { "2", "3", "1" }));
    }

    // The item of a saved capture starts the pipeline's retry of that one capture.
    void aSavedCaptureIsRetriedFromTheMenu()
    {
        QTemporaryDir home;
        // Set before the container is built, so that the data paths lead into the temporary home.
        // The home is declared first and thus removed last, after the container has gone.
        qputenv("XDG_DATA_HOME", home.filePath(QStringLiteral("data")).toUtf8());
        TestBackend backend;
        backend.installAsBackend();
        // The upload is answered with an error: the test is about the retry being started and
        // coming to an end, not about a transcript.
        backend.route("POST", QStringLiteral("/functions/v1/transcribe"),
            ScriptedReply::json(500, QByteArray("{\"error\":\"no\"}")));
        FakePlatform platform;
        auto defaults = UserDefaults::makeTemporary();
        ServiceContainer c(platform.roles(), *defaults);
        QMenu menu;
        TrayMenu tray(c, menu);
        // An access token good for an hour, so nothing is refreshed.
        const QByteArray claims
            = "{\"exp\":" + QByteArray::number(QDateTime::currentDateTimeUtc().toSecsSinceEpoch() + 3600) + "}";
        // Header, payload and signature joined by dots, each in the URL-safe Base64 form without
        // padding that a JSON Web Token uses. The expiry is read from the payload; the signature
        // is junk.
        const QString token = QStringLiteral("eyJhbGciOiJIUzI1NiJ9.")
            + QString::fromLatin1(claims.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals))
            + QStringLiteral(".c2ln");
        c.auth().adoptOAuthSession({ token, QStringLiteral("refresh") },
            UserResponse { QStringLiteral("u-1"), QStringLiteral("u@example.com") });
        // The queue has a directory once the account is attached, and the save below needs one.
        QTRY_VERIFY(c.pendingTranscriptions().directory().has_value());
        const auto saved = QCoro::waitFor(c.pendingTranscriptions().save(QByteArray(40000, 'a'),
            TranscriptionAudioFormat::wav, 5000, std::nullopt, DictationProcessingPolicy::raw(), std::nullopt));
        QVERIFY(saved);

        QAction* retry = nullptr;
        // The macro evaluates the lambda again on each poll, because the item appears when the
        // menu is rebuilt after the save. The search is recursive and so reaches into the submenu;
        // a disabled item is passed over, as triggering it would do nothing.
        QTRY_VERIFY((retry = [&]() -> QAction* {
            for (QAction* a : menu.findChildren<QAction*>())
                if (a->text().startsWith(QStringLiteral("Retry dictation • ")) && a->isEnabled())
                    return a;
            return nullptr;
        }()));
        LogCapture log(QStringLiteral("pipeline"));
        // Log and spy are in place before the trigger, or the first state change could be missed.
        QSignalSpy states(&c.pipeline(), &RecordingPipeline::stateChanged);
        retry->trigger();
        QTRY_COMPARE(log.matching(QStringLiteral("Retrying 1 pending item(s)")).size(), 1);
        QTRY_VERIFY(!backend.requests("POST", QStringLiteral("/functions/v1/transcribe")).isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(states.size(), 2, 20000); // processing, then idle
        // The failed upload brings the pipeline back to idle as well, instead of leaving it in
        // processing.
        QCOMPARE(c.pipeline().state(), RecordingPipeline::PipelineState::idle);
    }

    // A change while the menu is open updates it in place: the menu's window is never
    // hidden (an emptied menu is, which ends its grab and makes Qt close every popup).
    void anOpenMenuStaysOpenAcrossARebuild()
    {
        QTemporaryDir home;
        qputenv("XDG_DATA_HOME", home.filePath(QStringLiteral("data")).toUtf8());
        TestBackend backend;
        backend.installAsBackend();
        FakePlatform platform;
        auto defaults = UserDefaults::makeTemporary();
        ServiceContainer c(platform.roles(), *defaults);
        QMenu menu;
        TrayMenu tray(c, menu);
        menu.popup(QPoint(40, 40));
        // The menu's native window exists from here on; windowHandle() below needs it, and the spy
        // should not count the first showing.
        QVERIFY(QTest::qWaitForWindowExposed(&menu));
        QSignalSpy visibility(menu.windowHandle(), &QWindow::visibleChanged);

        // Signing in changes nearly every item.
        c.auth().adoptOAuthSession({ QStringLiteral("access"), QStringLiteral("refresh") },
            UserResponse { QStringLiteral("u-1"), QStringLiteral("u@example.com") });
        // The sign-out item proves that the rebuild has taken place. Without this wait the
        // visibility checks below would pass before anything had changed.
        QTRY_VERIFY(menu.findChild<QAction*>(QStringLiteral("menu.signOut")));
        QCOMPARE(visibility.size(), 0);
        QVERIFY(menu.isVisible());
        // Closing hides the window too, so it comes after the count has been checked.
        menu.close();
    }

    void throughTheRealMenu()
    {
        QTemporaryDir home;
        qputenv("XDG_DATA_HOME", home.filePath(QStringLiteral("data")).toUtf8());
        TestBackend backend;
        backend.installAsBackend();
        backend.route("POST", QStringLiteral("/auth/v1/logout"), ScriptedReply::empty(204));
        FakePlatform platform;
        auto defaults = UserDefaults::makeTemporary();
        ServiceContainer c(platform.roles(), *defaults);
        QtWindowHost host;
        // The delegate is given a pointer to a local object, which is why the end of the test sets
        // it back to null.
        QuorvikAppDelegate::setHost(&host);
        QMenu menu;
        TrayMenu tray(c, menu);

        c.auth().adoptOAuthSession({ QStringLiteral("access"), QStringLiteral("refresh") },
            UserResponse { QStringLiteral("u-1"), QStringLiteral("tom&jerry@example.com") });
        QTRY_VERIFY(menu.findChild<QAction*>(QStringLiteral("menu.signOut")));
        QAction* signOut = menu.findChild<QAction*>(QStringLiteral("menu.signOut"));
        QCOMPARE(signOut->text(), QStringLiteral("Sign out (tom&&jerry@example.com)"));
        QVERIFY(signOut->shortcut().isEmpty());

        auto adding = c.clipboardHistory().add(
            std::nullopt, QStringLiteral("a & b"), std::nullopt, std::nullopt, false, std::nullopt);
        QMenu* recentMenu = menu.findChild<QMenu*>(QStringLiteral("menu.recent"));
        // Three actions are the entry, the separator and "Clear history…". The submenu is looked
        // up on each poll, since a rebuild may replace it.
        QTRY_VERIFY_WITH_TIMEOUT(
            (recentMenu = menu.findChild<QMenu*>(QStringLiteral("menu.recent"))) && recentMenu->actions().size() == 3,
            20000);
        QCOMPARE(recentMenu->actions().first()->text(), QStringLiteral("a && b"));

        // Settings: the window comes forward, then the general settings are asked for.
        QStringList order;
        connect(&NotificationCenter::defaultCenter(), &NotificationCenter::posted, this,
            [&](const QString& name) { order << name + (host.mainWindowsCreated() ? " after window" : ""); });
        menu.findChild<QAction*>(QStringLiteral("menu.settings"))->trigger();
        // Compared without waiting: the window and the notification both come within trigger().
        // The " after window" ending is added when a window had been created by the time the name
        // was posted, so it records the order of the two.
        QCOMPARE(order, QStringList { QStringLiteral("quorvik.openMainWindow.general after window") });
        // Open Quorvik, the first item: the same window forward, nothing asked of it.
        QCOMPARE(menu.actions().first(), menu.findChild<QAction*>(QStringLiteral("menu.open")));
        host.mainWindow()->close();
        // The host has to let go of the closed window first; only then does a count of 2 below
        // show that "Open Quorvik" made a new one.
        QTRY_VERIFY(!host.mainWindow());
        // Drops the notification from the settings step, so the empty list below speaks for the
        // open item alone.
        order.clear();
        menu.findChild<QAction*>(QStringLiteral("menu.open"))->trigger();
        QCOMPARE(host.mainWindowsCreated(), 2);
        QVERIFY(host.mainWindow()->isVisible());
        QVERIFY(order.isEmpty());

        // Another program holds a binding the user picks: the record item says so until
        // a binding of its own is in force.
        const HotkeyBinding held { 38, 0x1800 };
        // The refusal is set up before the binding is changed, as the fake is asked when the
        // service tries to register it.
        platform.hotkeys->refuse(held.keyCode, held.carbonModifiers(), { GlobalHotkeyError::Kind::refused, 10 });
        QVERIFY(c.hotkeyService().isRegistered());
        c.hotkeyService().updateRecordBinding(held);
        // Finds the action anew on each call, so the polls below read the current menu and not an
        // item that a rebuild has removed.
        const auto recordText = [&] { return menu.findChild<QAction*>(QStringLiteral("menu.record"))->text(); };
        QTRY_VERIFY(recordText().endsWith(QStringLiteral(" (in use by another program)")));
        const HotkeyBinding free { 40, 0x1800 };
        c.hotkeyService().updateRecordBinding(free);
        // Everything after the tab must equal the binding's text, so this also shows that the "in
        // use" suffix has gone.
        QTRY_COMPARE(recordText().section(u'\t', 1), free.displayString());

        menu.findChild<QAction*>(QStringLiteral("menu.signOut"))->trigger(); // the menu was rebuilt meanwhile
        QTRY_VERIFY(!menu.findChild<QAction*>(QStringLiteral("menu.signOut")));
        QuorvikAppDelegate::setHost(nullptr);
    }
};

QUORVIK_TEST_MAIN(tst_TrayMenuModel)

} // namespace TrayMenuModelTests

#include "tst_TrayMenuModel.moc"
