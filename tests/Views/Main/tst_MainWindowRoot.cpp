/*
 * Tests the main window's root object: which phase it shows (sign-in, onboarding or ready), what
 * lies in front, and how requests, modals and account changes pass through it. Fixture prepares a
 * scripted backend, an authentication service and temporary defaults; make() then builds the root,
 * so a test can seed defaults or replies in between. Requests arrive by the process-wide
 * NotificationCenter, and settings changes by writing the defaults. State that changes within the
 * call is compared at once; anything that goes through the network or the event loop is awaited.
 */
#include "Config/SettingsKeys.h"
#include "Config/UserDefaults.h"
#include "Shell/QuorvikAppDelegate.h"
#include "Shell/ThemeService.h"
#include "Utilities/NotificationCenter.h"
#include "Views/Main/MainWindowRoot.h"
#include "support/AuthServiceHarness.h"
#include "support/FakeVocabulary.h"
#include "support/ManualSleep.h"
#include "support/TestEntry.h"

#include <QBuffer>
#include <QImage>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>
#include <QVariantMap>

namespace MainWindowRootTests {

using namespace quorvik;
using namespace quorvik::test;
using Route = NavigationModel::Route;
using Phase = MainWindowRoot::Phase;

namespace {

const QString userPath = QStringLiteral("/auth/v1/user");

// A root over a real authentication service on the test backend, signed in as
// a@example.com unless told otherwise, with onboarding completed.
struct Harness : AuthServiceHarness {
    // Gives the running service a session for another account, as a completed OAuth sign-in does.
    // Both tokens are built from the id, so two accounts never share one.
    void adoptAccount(const QString& id, const QString& email)
    {
        service->adoptOAuthSession(
            OAuthTokenResponse { jwt(3600, id), QStringLiteral("refresh-") + id }, UserResponse { id, email, {}, {} });
    }
};

// Members are destroyed in reverse order, so root goes before the theme, defaults and
// authentication service it points to. The callbacks handed to the root capture this, so a Fixture
// must stay where it was made.
struct Fixture {
    Harness auth;
    std::unique_ptr<UserDefaults> defaults = UserDefaults::makeTemporary();
    std::unique_ptr<ThemeService> theme;
    std::unique_ptr<MainWindowRoot> root;
    test::FakeVocabulary vocabulary;
    // The one address that logsAccess lets in. It is read at each call, so a test may change it
    // after the root exists. A missing address never matches.
    QString admitted = QStringLiteral("admin@example.com");
    // Counts the calls to openMainWindow, which opens nothing here.
    int opened = 0;

    explicit Fixture(bool signedIn = true, bool onboardingCompleted = true)
    {
        theme = std::make_unique<ThemeService>(*defaults, [](ThemeService::Mode) {});
        // The reply and the saved session come before auth.make(), so the service starts with them
        // in place. The address here is not the admitted one, so Logs starts hidden.
        auth.backend.route(
            "GET", userPath, ScriptedReply::json(200, QByteArray("{\"id\":\"u-1\",\"email\":\"a@example.com\"}")));
        if (signedIn)
            auth.saveSession(auth.jwt(3600), QStringLiteral("refresh"), SessionGrant::password,
                AuthUser { QStringLiteral("u-1"), QStringLiteral("a@example.com"), {}, {}, {}, {}, {} });
        auth.make();
        // Written before any root exists, so make() begins in the phase that the two flags call
        // for.
        defaults->setValue(SettingsKeys::onboardingCompleted, onboardingCompleted);
    }

    // Kept apart from the constructor so that tests can store defaults or replace backend replies
    // first; the root reads them when it is built.
    MainWindowRoot& make()
    {
        Services services;
        services.auth = auth.service.get();
        services.theme = theme.get();
        services.defaults = defaults.get();
        services.vocabulary = &vocabulary;
        services.logsAccess = [this](const std::optional<QString>& email) { return email == admitted; };
        services.version = QStringLiteral("0.9.1");
        services.openMainWindow = [this] { ++opened; };
        root = std::make_unique<MainWindowRoot>(std::move(services));
        return *root;
    }

    void setDefault(QLatin1String key, const QVariant& value) { defaults->setValue(key, value); }
    QVariant stored(QLatin1String key) const { return defaults->value(key); }
};

// Posts on the shared default centre. Callers check the result on the next line, so they rely on
// the observers having run when this returns.
void post(const char* name, const QVariant& object = {})
{
    NotificationCenter::defaultCenter().post(QString::fromLatin1(name), object);
}

// Wraps the value as the request's user info. It takes a QVariant so that a wrong type, such as
// the number 7, can be sent too.
QVariantMap routeInfo(const QVariant& value)
{
    return { { QStringLiteral("route"), value } };
}

} // namespace

class tst_MainWindowRoot : public QObject {
    Q_OBJECT
private slots:
    // The session is decisive: without tokens the phase is signIn even when onboarding was
    // completed. The completed flag matters only for a signed-in user.
    void phaseRule_data()
    {
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<bool>("completed");
        QTest::addColumn<Phase>("phase");
        QTest::newRow("no tokens, completed") << false << true << Phase::signIn;
        QTest::newRow("no tokens") << false << false << Phase::signIn;
        QTest::newRow("tokens, not completed") << true << false << Phase::onboarding;
        QTest::newRow("tokens, completed") << true << true << Phase::ready;
    }

    void phaseRule()
    {
        QFETCH(bool, signedIn);
        QFETCH(bool, completed);
        QFETCH(Phase, phase);
        // Tests the bare rule first, then a root built under the same conditions, so a failure
        // shows whether the rule or its wiring is at fault.
        QCOMPARE(MainWindowRoot::phaseFor(signedIn, completed), phase);
        Fixture f(signedIn, completed);
        QCOMPARE(f.make().phase(), phase);
    }

    void phaseFollowsSignOutAndOnboarding()
    {
        Fixture f(true, false);
        MainWindowRoot& root = f.make();
        QSignalSpy phase(&root, &MainWindowRoot::phaseChanged);
        // A skip opens the main layout just as finishing does, and the phase must be announced
        // exactly once.
        root.endOnboarding(OnboardingDismissal::skipped(2));
        QCOMPARE(root.phase(), Phase::ready);
        QCOMPARE(phase.size(), 1);
        auto signOut = f.auth.service->signOut();
        // Signing out takes a round trip to the backend, so this phase change is awaited, unlike
        // the one above.
        QTRY_COMPARE_WITH_TIMEOUT(root.phase(), Phase::signIn, 10000);
    }

    // The stored step is held within 0 to 5: a skip at 9 is kept as 5, at -1 as 0, and at 3
    // unchanged. Finishing stores no skip and step 0.
    void gateEndRule_data()
    {
        QTest::addColumn<bool>("skipped");
        QTest::addColumn<int>("step");
        QTest::addColumn<bool>("storedSkipped");
        QTest::addColumn<int>("storedStep");
        QTest::newRow("skip at 3") << true << 3 << true << 3;
        QTest::newRow("skip at 9") << true << 9 << true << 5;
        QTest::newRow("skip at -1") << true << -1 << true << 0;
        QTest::newRow("finish") << false << 0 << false << 0;
    }

    void gateEndRule()
    {
        QFETCH(bool, skipped);
        QFETCH(int, step);
        QFETCH(bool, storedSkipped);
        QFETCH(int, storedStep);
        Fixture f(true, false);
        // Finishing after an earlier skip clears it.
        f.setDefault(SettingsKeys::onboardingSkipped, true);
        // The seeded values differ from what each row expects, so a row cannot pass on leftovers:
        // finishing has to turn 4 into 0.
        f.setDefault(SettingsKeys::onboardingResumeStep, 4);
        MainWindowRoot& root = f.make();
        root.onboarding()->endInGate(skipped ? OnboardingDismissal::skipped(step) : OnboardingDismissal::finished());
        QCOMPARE(f.stored(SettingsKeys::onboardingCompleted).toBool(), true);
        QCOMPARE(f.stored(SettingsKeys::onboardingSkipped).toBool(), storedSkipped);
        QCOMPARE(f.stored(SettingsKeys::onboardingResumeStep).toInt(), storedStep);
        QCOMPARE(root.phase(), Phase::ready);
    }

    void readyEndRuleAndReminder()
    {
        Fixture f;
        f.setDefault(SettingsKeys::onboardingSkipped, true);
        f.setDefault(SettingsKeys::onboardingResumeStep, 9);
        MainWindowRoot& root = f.make();
        // The limit of 5 is applied on reading as well. The stored 9 is left alone, as the check
        // after openFromSettings shows.
        QCOMPARE(root.onboarding()->resumeStep(), 5);
        QVERIFY(root.onboarding()->reminderShown());
        root.onboarding()->dismissReminder();
        QVERIFY(!root.onboarding()->reminderShown());

        root.nav()->openSettings(Route::general);
        // Opening the walkthrough from the settings closes the popover first, so that the two do
        // not lie over each other.
        root.onboarding()->openFromSettings();
        QVERIFY(!root.nav()->settingsPopoverOpen());
        QVERIFY(root.onboarding()->isShown());
        QCOMPARE(f.stored(SettingsKeys::onboardingResumeStep).toInt(), 9);

        // A skip counts while onboarding was skipped before.
        root.endOnboarding(OnboardingDismissal::skipped(3));
        QVERIFY(!root.onboarding()->isShown());
        QCOMPARE(f.stored(SettingsKeys::onboardingResumeStep).toInt(), 3);
        // Finishing clears the skip and the reminder's dismissal.
        root.onboarding()->endInReady(OnboardingDismissal::finished());
        QCOMPARE(f.stored(SettingsKeys::onboardingSkipped).toBool(), false);
        QCOMPARE(f.stored(SettingsKeys::onboardingResumeStep).toInt(), 0);
        QVERIFY(!root.onboarding()->reminderDismissed());
        QVERIFY(!root.onboarding()->reminderShown());
        QCOMPARE(root.onboarding()->resumeStep(), 0);

        // Not skipped before: a skip stores nothing more.
        root.onboarding()->endInReady(OnboardingDismissal::skipped(4));
        QCOMPARE(f.stored(SettingsKeys::onboardingSkipped).toBool(), false);
        QCOMPARE(f.stored(SettingsKeys::onboardingResumeStep).toInt(), 0);
        QCOMPARE(f.stored(SettingsKeys::onboardingCompleted).toBool(), true);
    }

    // Each row gives the request, whether the popover was open before, and the route, popover and
    // tab expected after. The route starts at stats, so a row expecting stats with the popover
    // shut means either that stats was asked for or that the request was ignored.
    void requests_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QVariant>("object");
        QTest::addColumn<bool>("popoverOpenBefore");
        QTest::addColumn<Route>("route");
        QTest::addColumn<bool>("popoverOpen");
        QTest::addColumn<Route>("tab");
        const QString general = QString::fromLatin1(QuorvikAppDelegate::openMainWindowGeneral);
        const QString openRoute = QString::fromLatin1(QuorvikAppDelegate::openMainWindowRoute);
        const QString signIn = QString::fromLatin1(QuorvikAppDelegate::openSignInNotification);
        QTest::newRow("general") << general << QVariant() << false << Route::stats << true << Route::general;
        QTest::newRow("route stats") << openRoute << QVariant(routeInfo(QStringLiteral("stats"))) << false
                                     << Route::stats << false << Route::account;
        // General and Account are settings tabs: they open the popover and leave the route behind
        // it alone.
        QTest::newRow("route general") << openRoute << QVariant(routeInfo(QStringLiteral("general"))) << false
                                       << Route::stats << true << Route::general;
        QTest::newRow("route account") << openRoute << QVariant(routeInfo(QStringLiteral("account"))) << false
                                       << Route::stats << true << Route::account;
        // A route request changes the screen behind an open popover without closing it or moving
        // its tab.
        QTest::newRow("route behind the popover") << openRoute << QVariant(routeInfo(QStringLiteral("history"))) << true
                                                  << Route::history << true << Route::account;
        // The signed-in address is not the admitted one, so Logs is hidden and cannot be reached
        // by request either.
        QTest::newRow("hidden logs") << openRoute << QVariant(routeInfo(QStringLiteral("logs"))) << false
                                     << Route::stats << false << Route::account;
        // Route names are matched by case: "Home" is unknown and the route stays at stats instead
        // of moving to home.
        QTest::newRow("capital H") << openRoute << QVariant(routeInfo(QStringLiteral("Home"))) << false << Route::stats
                                   << false << Route::account;
        QTest::newRow("empty") << openRoute << QVariant(routeInfo(QString())) << false << Route::stats << false
                               << Route::account;
        QTest::newRow("a number") << openRoute << QVariant(routeInfo(7)) << false << Route::stats << false
                                  << Route::account;
        QTest::newRow("no user info") << openRoute << QVariant() << false << Route::stats << false << Route::account;
        // The sign-in request goes to Home and opens the Account tab, even when the popover
        // already shows General.
        QTest::newRow("sign-in") << signIn << QVariant() << false << Route::home << true << Route::account;
        QTest::newRow("sign-in over general") << signIn << QVariant() << true << Route::home << true << Route::account;
    }

    void requests()
    {
        QFETCH(QString, name);
        QFETCH(QVariant, object);
        QFETCH(bool, popoverOpenBefore);
        QFETCH(Route, route);
        QFETCH(bool, popoverOpen);
        QFETCH(Route, tab);
        Fixture f;
        MainWindowRoot& root = f.make();
        NavigationModel& nav = *root.nav();
        nav.select(Route::stats);
        // Account as the resting tab, so a request that opens General shows it.
        nav.setSettingsPopoverTab(popoverOpenBefore ? Route::general : Route::account);
        if (popoverOpenBefore) {
            // For the sign-in row the open popover stays on General, so that the request has to
            // move it. Other rows put it back on Account, so that a tab changed by mistake would
            // show.
            nav.setSettingsPopoverOpen(true);
            if (name != QString::fromLatin1(QuorvikAppDelegate::openSignInNotification))
                nav.setSettingsPopoverTab(Route::account);
        }
        NotificationCenter::defaultCenter().post(name, object);
        QCOMPARE(nav.route(), route);
        QCOMPARE(nav.settingsPopoverOpen(), popoverOpen);
        QCOMPARE(nav.settingsPopoverTab(), tab);
    }

    void toggleSidebarAndSidebarCommands()
    {
        Fixture f;
        MainWindowRoot& root = f.make();
        NavigationModel& nav = *root.nav();
        AppCommands& commands = *root.commands();
        // The sidebar commands can be used just while the routed screen is in front; the popover
        // and the modal below each switch them off.
        QVERIFY(commands.nextSidebarEnabled());
        post(MainWindowRoot::toggleSidebarNotification);
        QVERIFY(nav.sidebarCollapsed());
        post(MainWindowRoot::toggleSidebarNotification);
        QVERIFY(!nav.sidebarCollapsed());

        nav.setSettingsPopoverOpen(true);
        // A toggle posted while something covers the screen is dropped, not kept: the sidebar is
        // still open after the popover closes.
        post(MainWindowRoot::toggleSidebarNotification);
        QVERIFY(!nav.sidebarCollapsed());
        QVERIFY(!commands.nextSidebarEnabled());
        QVERIFY(!commands.previousSidebarEnabled());
        nav.setSettingsPopoverOpen(false);
        QVERIFY(commands.nextSidebarEnabled());
        // No focused object is passed, so the step cannot go to a text cursor and moves the route
        // from Home to Ask.
        commands.performSidebarStep(AppCommands::Slot::nextSidebar, nullptr);
        QCOMPARE(nav.route(), Route::ask);

        root.presentModal(ModalKind::testMic());
        post(MainWindowRoot::toggleSidebarNotification);
        QVERIFY(!nav.sidebarCollapsed());
        QVERIFY(!commands.nextSidebarEnabled());
        root.environment().closeModal();
        root.onboarding()->setShown(true);
        post(MainWindowRoot::toggleSidebarNotification);
        QVERIFY(!nav.sidebarCollapsed());
        root.onboarding()->setShown(false);

        // The command opens the window, then toggles on the next turn.
        root.windowCommands()->toggleSidebar();
        QCOMPARE(f.opened, 1);
        // Still open right after the call: the toggle waits for the event loop, which gives the
        // window time to open.
        QVERIFY(!nav.sidebarCollapsed());
        QTRY_VERIFY(nav.sidebarCollapsed());
    }

    // The editor closes first; the save runs after it. A failed one brings the editor
    // back with what was typed and why, but only over the Dictionary with nothing else
    // in front by then.
    void dictionarySaveAndItsMend_data()
    {
        // The column meanwhile names what comes in front after the editor has closed and before
        // the save has run. The editor may come back only in the two failing rows where it is
        // empty.
        QTest::addColumn<bool>("existing");
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QString>("meanwhile");
        QTest::addColumn<bool>("reopens");
        QTest::newRow("added") << false << QString() << QString() << false;
        QTest::newRow("updated") << true << QString() << QString() << false;
        QTest::newRow("add failed") << false << "Server error 500" << QString() << true;
        QTest::newRow("update failed") << true << "Server error 500" << QString() << true;
        QTest::newRow("failed under another modal") << true << "Server error 500"
                                                    << "modal" << false;
        QTest::newRow("failed under the popover") << true << "Server error 500"
                                                  << "popover" << false;
        QTest::newRow("failed under the walkthrough") << true << "Server error 500"
                                                      << "onboarding" << false;
        QTest::newRow("failed on another screen") << true << "Server error 500"
                                                  << "route" << false;
    }
    void dictionarySaveAndItsMend()
    {
        QFETCH(bool, existing);
        QFETCH(QString, failure);
        QFETCH(QString, meanwhile);
        QFETCH(bool, reopens);
        Fixture f;
        // Set before the editor is used, so that the save fails when it runs later.
        if (!failure.isEmpty())
            f.vocabulary.saveFailure = failure;
        MainWindowRoot& root = f.make();
        root.nav()->select(Route::dictionary);
        const QUuid id = QUuid::createUuid();
        const VocabularyTermEdit edit
            = existing ? VocabularyTermEdit { id, QStringLiteral("btw"), QString() } : VocabularyTermEdit::newEntry();
        root.presentModal(ModalKind::vocabularyTerm(edit));
        QCOMPARE(root.modals()->activeModalName(), QStringLiteral("vocabularyTerm"));
        EditVocabularyTermModel* editor = root.modals()->makeVocabularyTermEditor(nullptr);
        QVERIFY(editor);
        QVERIFY(editor->errorText().isEmpty());
        // The surrounding spaces are deliberate: the save must send "btw" and "by the way",
        // trimmed at both ends.
        editor->setTerm(QStringLiteral(" btw "));
        editor->setCorrection(true);
        editor->setReplacement(QStringLiteral("by the way "));
        editor->save();
        // save() closes the modal at once but only queues the write. That gap is where the steps
        // below put something in front.
        QVERIFY(!root.activeModal());
        QVERIFY(f.vocabulary.saves.isEmpty()); // not before the editor has closed

        if (meanwhile == QLatin1String("modal"))
            root.presentModal(ModalKind::testMic());
        else if (meanwhile == QLatin1String("popover"))
            root.nav()->openSettings(Route::general);
        else if (meanwhile == QLatin1String("onboarding"))
            root.onboarding()->setShown(true);
        else if (meanwhile == QLatin1String("route"))
            root.nav()->select(Route::home);
        // Remembered before the event loop runs, so the check after the save can tell that the
        // failure left the front as it was: the test modal, or none.
        const std::optional<ModalKind> before = root.activeModal();

        QTRY_COMPARE(f.vocabulary.saves.size(), 1);
        const auto& sent = f.vocabulary.saves.first();
        // A new entry is sent without an id, an existing one with its own.
        QCOMPARE(sent.id, existing ? std::optional(id) : std::nullopt);
        QCOMPARE(sent.term, QStringLiteral("btw"));
        QCOMPARE(sent.replacement, std::optional(QStringLiteral("by the way")));
        if (!reopens) {
            QVERIFY(root.activeModal() == before);
            return;
        }
        // The reopened request keeps the original edit's id but carries the typed values, already
        // trimmed, so saving again is aimed at the same entry.
        QVERIFY(root.activeModal()
            == ModalKind::vocabularyTerm({ edit.id, QStringLiteral("btw"), QStringLiteral("by the way") }));
        // Each call builds an editor from the modal now showing, so the failure text has to come
        // from the root and not from the first editor.
        EditVocabularyTermModel* again = root.modals()->makeVocabularyTermEditor(nullptr);
        QCOMPARE(again->errorText(), failure);
        QCOMPARE(again->term(), QStringLiteral("btw"));
        QVERIFY(again->isCorrection());
        // Another request forgets the failure.
        root.presentModal(ModalKind::vocabularyTerm(edit));
        QVERIFY(root.modals()->makeVocabularyTermEditor(nullptr)->errorText().isEmpty());
    }

    // A plain word goes with an empty replacement, which clears a stored one.
    void aPlainWordSendsAnEmptyReplacement()
    {
        Fixture f;
        MainWindowRoot& root = f.make();
        const QUuid id = QUuid::createUuid();
        root.presentModal(ModalKind::vocabularyTerm({ id, QStringLiteral("btw"), QStringLiteral("by the way") }));
        EditVocabularyTermModel* editor = root.modals()->makeVocabularyTermEditor(nullptr);
        // The replacement text is left in the editor; switching the correction off is enough for
        // it not to be sent.
        editor->setCorrection(false);
        editor->save();
        QTRY_COMPARE(f.vocabulary.saves.size(), 1);
        // An optional that holds an empty string is not the same as an empty optional: the first
        // tells the store to clear the replacement.
        QCOMPARE(f.vocabulary.saves.first().replacement, std::optional(QString()));
    }

    void modalsShowOnlyInTheReadyLayout()
    {
        Fixture f(true, false);
        MainWindowRoot& root = f.make();
        // Under the onboarding gate the request is refused, so no modal becomes active.
        root.presentModal(ModalKind::testMic());
        QVERIFY(!root.activeModal());
        // Writing the setting is enough: the root watches the defaults and has changed phase by
        // the next line, without a call on the root itself.
        f.setDefault(SettingsKeys::onboardingCompleted, true);
        QCOMPARE(root.phase(), Phase::ready);
        QSignalSpy front(&root, &MainWindowRoot::frontChanged);
        root.presentModal(ModalKind::testMic());
        QVERIFY(!root.routedInFront());
        QCOMPARE(front.size(), 1);
        QVERIFY(!root.modals()->makeVocabularyTermEditor(nullptr)); // another kind shows
        // Leaving the ready layout clears it.
        f.setDefault(SettingsKeys::onboardingCompleted, false);
        QVERIFY(!root.activeModal());
    }

    // Three layers are checked in order: a modal lies over the settings popover, and the popover
    // over the routed screen. Taking the top one away brings the next to the front again.
    void whatIsInFront()
    {
        Fixture f;
        MainWindowRoot& root = f.make();
        QVERIFY(root.routedInFront());
        QVERIFY(!root.popoverInFront());
        root.nav()->openSettings(Route::account);
        QVERIFY(!root.routedInFront());
        QVERIFY(root.popoverInFront());
        root.presentModal(ModalKind::testMic());
        QVERIFY(!root.popoverInFront());
        // A replacement gets a new identity even when equal.
        const QString shown = root.modals()->activeModalID();
        root.presentModal(ModalKind::testMic());
        QVERIFY(root.modals()->activeModalID() != shown);
        root.closeModal();
        QVERIFY(root.popoverInFront());
        root.nav()->setSettingsPopoverOpen(false);
        QVERIFY(root.routedInFront());
    }

    void requestsUnderAGateAreLost()
    {
        Fixture f(true, false);
        MainWindowRoot& root = f.make();
        post(QuorvikAppDelegate::openMainWindowGeneral);
        post(QuorvikAppDelegate::openMainWindowRoute, routeInfo(QStringLiteral("stats")));
        post(MainWindowRoot::toggleSidebarNotification);
        // These are the starting values: Home, the popover shut and the sidebar open. None of the
        // three posts may leave a trace while the gate is up.
        QCOMPARE(root.nav()->route(), Route::home);
        QVERIFY(!root.nav()->settingsPopoverOpen());
        QVERIFY(!root.nav()->sidebarCollapsed());
        QVERIFY(!root.commands()->nextSidebarEnabled());
    }

    // Counts the profile requests: one when the root starts, one asked for by the test, and one
    // more when the account's id changes. A new address under the same id must not cause another.
    void profileRefreshAndLogs()
    {
        Fixture f;
        f.admitted = QStringLiteral("admin@example.com");
        MainWindowRoot& root = f.make();
        QVERIFY(!root.nav()->isLogsVisible());
        // Awaited before the reply is replaced, so the first refresh has reached the backend under
        // the old address.
        QTRY_COMPARE_WITH_TIMEOUT(f.auth.backend.requests("GET", userPath).size(), 1, 10000);

        // The same account with another address: Logs follows it, and no new refresh.
        f.auth.backend.route(
            "GET", userPath, ScriptedReply::json(200, QByteArray("{\"id\":\"u-1\",\"email\":\"admin@example.com\"}")));
        auto refresh = f.auth.service->refreshCurrentUser();
        QTRY_VERIFY_WITH_TIMEOUT(root.nav()->isLogsVisible(), 10000);
        QCOMPARE(root.account()->userEmail(), QStringLiteral("admin@example.com"));
        // Two means the explicit refresh alone was added; had the new address set off a refresh of
        // its own, the count would be 3.
        QCOMPARE(f.auth.backend.requests("GET", userPath).size(), 2);

        // Another account signs in: one more refresh, for it.
        f.auth.adoptAccount(QStringLiteral("u-2"), QStringLiteral("b@example.com"));
        // Checked straight after the account changes: Logs follows the new address at once,
        // without waiting for the refresh counted below.
        QVERIFY(!root.nav()->isLogsVisible());
        QTRY_COMPARE_WITH_TIMEOUT(f.auth.backend.requests("GET", userPath).size(), 3, 10000);
        f.auth.adoptAccount(QStringLiteral("u-3"), QStringLiteral("admin@example.com"));
        QVERIFY(root.nav()->isLogsVisible());
        // Selecting Logs takes effect now that it is visible, whereas the request for it was
        // ignored while it was hidden.
        root.nav()->select(Route::logs);
        QCOMPARE(root.nav()->route(), Route::logs);
    }

    // The account button's picture follows the profile: the uploaded image once it has
    // loaded, then a preset chosen later over it.
    void avatarFollowsTheProfile()
    {
        Fixture f;
        // PNG is lossless, so the pixel read back later has to be exactly red.
        QImage face(8, 8, QImage::Format_RGB32);
        face.fill(Qt::red);
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        face.save(&buffer, "PNG");
        f.auth.backend.route("GET", QStringLiteral("/face.png"), ScriptedReply::text(200, png, "image/png"));
        QJsonObject user { { QStringLiteral("id"), QStringLiteral("u-1") },
            { QStringLiteral("email"), QStringLiteral("a@example.com") } };
        QJsonObject metadata { { QStringLiteral("avatar_url"),
            f.auth.backend.url(QStringLiteral("/face.png")).toString() } };
        user.insert(QStringLiteral("user_metadata"), metadata);
        // Replaces the fixture's plain profile and must come before make(), because the root asks
        // for the profile when it starts.
        f.auth.backend.route("GET", userPath, ScriptedReply::json(200, user));

        MainWindowRoot& root = f.make();
        QCOMPARE(root.account()->avatar()->initials(), QStringLiteral("A"));
        QTRY_VERIFY_WITH_TIMEOUT(!root.account()->avatar()->showsInitials(), 10000);
        QCOMPARE(root.account()->avatar()->image().pixelColor(4, 4), QColor(Qt::red));

        // The picture's address stays in the metadata beside the preset, so the check shows that
        // the preset wins over it.
        metadata.insert(QStringLiteral("avatar_preset"), QStringLiteral("sky"));
        user.insert(QStringLiteral("user_metadata"), metadata);
        f.auth.backend.route("GET", userPath, ScriptedReply::json(200, user));
        auto refresh = f.auth.service->refreshCurrentUser();
        QTRY_COMPARE_WITH_TIMEOUT(root.account()->avatar()->presetID(), QStringLiteral("sky"), 10000);
        // Still one request: the second profile must not load the picture again.
        QCOMPARE(f.auth.backend.requests("GET", QStringLiteral("/face.png")).size(), 1);
    }

    void bannersAndVersion()
    {
        Fixture f;
        MainWindowRoot& root = f.make();
        QCOMPARE(root.version(), QStringLiteral("0.9.1"));
        // Attached before the notification, so the count of 1 below covers the whole showing:
        // title, message, icon and accent change under a single signal.
        QSignalSpy spy(root.banner(), &WindowBanner::changed);
        root.environment().showNotification(
            AppNotification(QStringLiteral("Saved"), QString(), AppNotification::Style::success));
        QVERIFY(root.banner()->isShown());
        QCOMPARE(root.banner()->title(), QStringLiteral("Saved"));
        QCOMPARE(root.banner()->message(), QString());
        QCOMPARE(root.banner()->icon(), QStringLiteral("checkmark.circle.fill"));
        QCOMPARE(root.banner()->accent(), int(Tokens::Color::ok));
        QCOMPARE(root.banner()->notifications().displayDuration(), std::chrono::milliseconds(5000));
        QCOMPARE(spy.size(), 1);

        // A root must also stand with no services filled in: it shows a dash for the version and,
        // having no session, the sign-in phase.
        Services none;
        MainWindowRoot bare(std::move(none));
        QCOMPARE(bare.version(), QStringLiteral("—"));
        QCOMPARE(bare.phase(), Phase::signIn);
    }
};

QUORVIK_TEST_MAIN(tst_MainWindowRoot)

} // namespace MainWindowRootTests

#include "tst_MainWindowRoot.moc"
