/*
 * Drives the Home screen inside the real main window with synthetic X input, over a real history
 * database, clipboard and audio player; only the usage figures come from a scripted backend and
 * transcription from a recording closure. HomeWindow seeds the history and connects the services,
 * a test then adjusts settings or replies, and open() shows the window. Replies and settings must
 * be in place before open(), because the screen is checked in the state it starts with. Items are
 * found by name, and the names of row buttons end in the entry's key.
 */
#include "Audio/AACFileWriter.h"
#include "Audio/AudioPlaybackController.h"
#include "Config/SettingsKeys.h"
#include "Linux/Audio/QtAudioPlayer.h"
#include "Linux/X11/X11Pasteboard.h"
#include "Stores/ClipboardHistory.h"
#include "Stores/TranscoderRecordingEncoding.h"
#include "support/AudioFiles.h"
#include "support/MainWindowFixture.h"
#include "support/QuorvikPluginImport.h"
#include "support/Screenshots.h"
#include "support/TestEntry.h"
#include "support/WindowTestSteps.h"
#include "support/XTestInput.h"

#include <QAccessible>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

namespace HomeScreenTests {

using namespace quorvik;
using namespace quorvik::test;
using Route = NavigationModel::Route;

namespace {

// The constructor scripts a reply for this path, and a test that needs another one routes the same
// path again before opening the window.
const QString usagePath = QStringLiteral("/functions/v1/usage");

// The plan is pasted in as raw text just before the closing brace, so it must be empty or start
// with a comma, as in ,"plan":{...}. Left empty, the answer has no plan and the screen shows
// "Unlimited".
QByteArray usageAnswer(const QByteArray& plan = {})
{
    return R"({"month":{"transcriptions":3,"words":40,"seconds":0,"estimated_cost_usd":0},)"
           R"("all_time":{"transcriptions":9,"words":12345,"seconds":7200,"estimated_cost_usd":0})"
        + plan + "}";
}

// The window over a dictation history of two days on a real SQLite file, one entry of
// it with a saved recording, the session's clipboard and its audio output.
struct HomeWindow {
    // Members are destroyed in reverse order, so the folder goes last, after the history that
    // keeps its database in it.
    QTemporaryDir dir;
    std::unique_ptr<ClipboardHistory> history;
    X11Pasteboard pasteboard;
    AudioPlaybackController playback { [](const QString& path) { return QtAudioPlayer::open(path); } };
    QList<QUuid> transcribed;
    // The history's clock. It stands still except while add() shifts it, so the entries fall on
    // the same two days in every run.
    QDateTime now = QDateTime(QDate(2026, 12, 14), QTime(9, 41));
    // Ids of the three seeded entries; they stay null when the window is built without entries.
    QUuid recorded, notes, yesterday;
    // Declared last and so destroyed first, while the history, pasteboard and playback it points
    // to still exist.
    MainWindowFixture f;

    explicit HomeWindow(bool withEntries = true)
    {
        ClipboardHistory::Options options;
        // Each user gets a folder of their own, which is created here because SQLite does not
        // create missing directories.
        options.storePathForUser = [this](const QString& user) {
            QDir().mkpath(dir.filePath(user));
            return dir.filePath(user + QStringLiteral("/clipboard.sqlite"));
        };
        options.now = [this] { return now; };
        history = std::make_unique<ClipboardHistory>(*f.defaults, std::make_shared<TranscoderRecordingEncoding>(),
            std::nullopt, std::nullopt, std::move(options));
        // The spy exists before the switch, so a signal sent during the call is counted too.
        // Waiting is skipped in that case, as a wait for a second signal would just run into its
        // timeout.
        QSignalSpy reconciled(history.get(), &ClipboardHistory::recordingsReconciled);
        history->switchTo(QStringLiteral("u-1"));
        if (reconciled.isEmpty())
            reconciled.wait();
        if (withEntries) {
            // Added oldest first. The offsets are seconds from 9:41 on December 14: -86400 gives
            // 9:41 the day before, -3600 gives 8:41 and 0 gives 9:41. The last entry has a
            // recording and an empty text, so its row reads "No transcription".
            yesterday = add(QStringLiteral("Pick up the dry cleaning before six."), -86400);
            notes = add(QStringLiteral("Meeting notes for Thursday: move the review to the afternoon."), -3600);
            recorded = add(QString(), 0, recording());
        }
        // The fixture takes these before f.open() builds the window, so a change made after that
        // may not reach it.
        f.history = history.get();
        f.addServices = [this](Services& services) { services.pasteboard = &pasteboard; };
        f.playback = &playback;
        // Takes the place of the transcription pipeline: it notes the id and ends at once, so a
        // test can see which entry was asked for.
        f.onTranscribe = [this](QUuid id) -> QCoro::Task<> {
            transcribed.append(id);
            co_return;
        };
        f.auth.backend.route("GET", usagePath, ScriptedReply::json(200, usageAnswer()));
    }

    // Two seconds of a tone, as the program keeps a recording.
    QByteArray recording()
    {
        const QString path = dir.filePath(QStringLiteral("tone.m4a"));
        auto writer = AACFileWriter::create(path, AACFileSettings {}, PCMInputFormat {});
        if (!writer)
            return {};
        AudioPCMBuffer b;
        // 32000 samples at 16000 per second make the two seconds.
        b.channels = { sine(440, 16000, 32000) };
        // Both calls return something truthy on an error, and finish() runs only if append()
        // succeeded. The file is read back after it has been finished; any failure gives an empty
        // array.
        if ((*writer)->append(b) || (*writer)->finish())
            return {};
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QUuid add(const QString& text, qint64 offset, std::optional<QByteArray> audio = std::nullopt)
    {
        // Shifts the clock for this one call. It is set back as soon as add() returns, before the
        // event loop runs again, so the entry gets the shifted time only if the history reads the
        // clock before it first suspends.
        const QDateTime real = now;
        now = now.addSecs(offset);
        const QUuid id = QUuid::createUuid();
        const bool withAudio = audio.has_value();
        // Both spies are set up before the call, so signals sent while it runs are not missed.
        QSignalSpy changed(history.get(), &ClipboardHistory::entriesChanged);
        QSignalSpy saved(history.get(), &ClipboardHistory::recordingSaveFinished);
        auto adding = history->add(id, text, std::nullopt, std::nullopt, false, std::move(audio));
        now = real;
        if (changed.isEmpty())
            changed.wait();
        // Only an entry with a recording gets this second wait, as its audio is encoded and saved
        // separately. The longer limit leaves time for the encoding.
        if (withAudio && saved.isEmpty())
            saved.wait(20000);
        return id;
    }

    // Must match the form of the feed's row ids, or no row button would be found by name.
    static QString key(const QUuid& id) { return id.toString(QUuid::WithoutBraces).toUpper(); }
    // Sets the theme before the window exists, so the first frame already has it. Returns the
    // window once it is active and the "home" item exists, and null if either fails to happen in
    // time, which callers check with QVERIFY.
    QQuickWindow* open(bool dark = false)
    {
        f.theme->setMode(dark ? ThemeService::Mode::dark : ThemeService::Mode::light);
        QQuickWindow* w = f.open();
        if (!w)
            return nullptr;
        w->requestActivate();
        return QTest::qWaitFor([&] { return w->isActive() && f.item(QStringLiteral("home")); }) ? w : nullptr;
    }
};

QString runToOutput(const QString& program, const QStringList& arguments)
{
    QProcess process;
    // The spy's wait keeps events running, whereas QProcess::waitForFinished would block them and
    // leave xclip waiting for this very process. A program that cannot be started never emits
    // finished, so the result is then empty after the timeout.
    QSignalSpy finished(&process, &QProcess::finished);
    process.start(program, arguments);
    // This process serves the clipboard from its event loop.
    if (!finished.wait(20000))
        return {};
    return QString::fromUtf8(process.readAllStandardOutput());
}

} // namespace

class tst_HomeScreen : public QObject {
    Q_OBJECT
private slots:
    // Runs after each test, also when a failed check has returned early. The host is shared by the
    // whole process, so one test's window must not stay set for the next.
    void cleanup() { QuorvikAppDelegate::setHost(nullptr); }

    void rowActions()
    {
        HomeWindow home;
        // Makes sure the recording was really saved; without it the play and transcribe steps
        // below would fail for a less obvious reason.
        QVERIFY(home.history->audioEntryIDs().contains(home.recorded));
        QQuickWindow* w = home.open();
        QVERIFY(w);
        MainWindowFixture& f = home.f;
        XTestInput input;

        // Play, then pause: the icon and the player's active id follow.
        const QString play = QStringLiteral("home.activity.play.") + HomeWindow::key(home.recorded);
        QTRY_VERIFY(visibleOnScreen(f.item(play)));
        QCOMPARE(f.item(play)->property("symbol").toString(), QStringLiteral("play"));
        QVERIFY(f.click(input, play));
        QTRY_VERIFY(home.playback.isPlaying());
        QVERIFY(home.playback.activeID() == home.recorded);
        QTRY_COMPARE(f.item(play)->property("symbol").toString(), QStringLiteral("pause"));
        QCOMPARE(QAccessible::queryAccessibleInterface(f.item(play))->text(QAccessible::Description),
            QStringLiteral("Playing"));
        QVERIFY(f.click(input, play));
        QTRY_VERIFY(!home.playback.isPlaying());
        // The id stays set after the second click, which tells a pause from a stop. The
        // description agrees: "Paused" here, but "Stopped" for a row that has not been played.
        QVERIFY(home.playback.activeID() == home.recorded);
        QTRY_COMPARE(f.item(play)->property("symbol").toString(), QStringLiteral("play"));
        QCOMPARE(QAccessible::queryAccessibleInterface(f.item(play))->text(QAccessible::Description),
            QStringLiteral("Paused"));

        // Copy puts the stored text on the clipboard; the check clears by itself.
        const QString copy = QStringLiteral("home.activity.copy.") + HomeWindow::key(home.notes);
        QVERIFY(f.click(input, copy));
        // The check mark is looked for before xclip runs, because it is temporary and could be
        // gone by the time the other program has answered.
        QTRY_COMPARE(f.item(copy)->property("symbol").toString(), QStringLiteral("checkmark"));
        QCOMPARE(runToOutput(QStringLiteral("xclip"), { "-o", "-selection", "clipboard" }),
            QStringLiteral("Meeting notes for Thursday: move the review to the afternoon."));
        QTRY_COMPARE(f.item(copy)->property("symbol").toString(), QStringLiteral("doc.on.doc"));

        // The blank entry with a recording offers Transcribe, which reaches the pipeline.
        const QString transcribe = QStringLiteral("home.activity.transcribe.") + HomeWindow::key(home.recorded);
        QVERIFY(visibleOnScreen(f.item(transcribe)));
        // The button exists for this row too, so its visible property is what has to be false: the
        // notes entry has no recording to transcribe.
        QVERIFY(!f.item(QStringLiteral("home.activity.transcribe.") + HomeWindow::key(home.notes))
                     ->property("visible")
                     .toBool());
        QVERIFY(f.click(input, transcribe));
        QTRY_COMPARE(home.transcribed, QList { home.recorded });

        QVERIFY(f.click(input, QStringLiteral("home.activity.viewAll")));
        QTRY_COMPARE(f.root()->nav()->route(), Route::history);
    }

    void reminder()
    {
        HomeWindow home;
        // Stored before open(), so the window starts with onboarding already skipped and shows the
        // reminder.
        home.f.defaults->setValue(SettingsKeys::onboardingSkipped, true);
        QQuickWindow* w = home.open();
        QVERIFY(w);
        MainWindowFixture& f = home.f;
        XTestInput input;
        QTRY_VERIFY(visibleOnScreen(f.item(QStringLiteral("home.reminder.continue"))));
        QVERIFY(f.click(input, QStringLiteral("home.reminder.continue")));
        QTRY_VERIFY(f.root()->nav()->settingsPopoverOpen());
        QCOMPARE(f.root()->nav()->settingsPopoverTab(), Route::onboarding);
        // Closed through the model, so that the popover no longer covers the dismiss button.
        f.root()->nav()->setSettingsPopoverOpen(false);
        QTRY_VERIFY(visibleOnScreen(f.item(QStringLiteral("home.reminder.dismiss"))));
        // Continue opens the onboarding tab but leaves the reminder in place; dismissing it is
        // what takes it away, both on the screen and in the onboarding model.
        QVERIFY(f.item(QStringLiteral("home.reminder"))->property("visible").toBool());
        QVERIFY(f.click(input, QStringLiteral("home.reminder.dismiss")));
        QTRY_VERIFY(!f.item(QStringLiteral("home.reminderSlot"))->isVisible());
        QVERIFY(!f.root()->onboarding()->reminderShown());
    }

    // The greeting, the rows' texts and the play button's state reach assistive
    // technology over the real AT-SPI bus, as another program reads it.
    void readByAtSpi()
    {
        HomeWindow home;
        QQuickWindow* w = home.open();
        QVERIFY(w);
        // Each line is a role, a name and, where it matters, a description, separated by tabs. The
        // helper returns what it could not find, so an empty result means success and anything
        // else becomes the failure message.
        const QStringList expected {
            QStringLiteral("label\tHey A, get back into the flow with"),
            QStringLiteral("label\tPick up the dry cleaning before six."),
            QStringLiteral("label\tNo transcription"),
            QStringLiteral("push button\tPlay audio\tStopped"),
        };
        const QString missing = missingFromOwnAtSpiTree(QStringLiteral(QUORVIK_ATSPI_TREE), expected);
        QVERIFY2(missing.isEmpty(), qPrintable(missing));
    }

    void screenshots_data() { themes(); }
    void screenshots()
    {
        QFETCH(bool, dark);
        // The suffix keeps the pictures of the two themes under separate names.
        const QString mode = dark ? QStringLiteral("-dark") : QStringLiteral("-light");
        {
            // Loading: the first figures are on their way.
            HomeWindow home(false);
            // A held reply leaves the request unanswered, so the loading state lasts long enough
            // to be checked and grabbed. This window also has no entries, so it serves the empty
            // feed picture as well.
            home.f.auth.backend.route("GET", usagePath, ScriptedReply::held());
            QQuickWindow* w = home.open(dark);
            QVERIFY(w);
            QTRY_VERIFY(visibleOnScreen(home.f.item(QStringLiteral("home.stats.loading"))));
            QTRY_VERIFY(visibleOnScreen(home.f.item(QStringLiteral("home.activity.empty"))));
            QVERIFY(keepScreenshot(w->grabWindow(), QStringLiteral("home-loading") + mode));
            QCOMPARE(home.f.item(QStringLiteral("home.activity.empty"))->property("text").toString(),
                QStringLiteral("No captures yet \u2014 press your record hotkey to make one."));
            QVERIFY(keepScreenshot(w->grabWindow(), QStringLiteral("home-empty-feed") + mode));
        }
        {
            HomeWindow home;
            QQuickWindow* w = home.open(dark);
            QVERIFY(w);
            // Waits for the figures to arrive, so that the picture does not show the loading
            // state: 12345 words appear as "12,345".
            QTRY_COMPARE(home.f.item(QStringLiteral("home.stats.totalWords"))->property("text").toString(),
                QStringLiteral("12,345"));
            QCOMPARE(home.f.item(QStringLiteral("home.usage.caption"))->property("text").toString(),
                QStringLiteral("Unlimited · time saved: 1m"));
            QVERIFY(keepScreenshot(w->grabWindow(), QStringLiteral("home-figures") + mode));
            // Started through the controller instead of a click. The recording's URL is
            // dereferenced without a check, which relies on the constructor having saved that
            // recording.
            home.playback.toggle(home.recorded, home.history->audioURL(home.recorded)->toLocalFile());
            QTRY_COMPARE(home.f.item(QStringLiteral("home.activity.play.") + HomeWindow::key(home.recorded))
                             ->property("symbol")
                             .toString(),
                QStringLiteral("pause"));
            QVERIFY(keepScreenshot(w->grabWindow(), QStringLiteral("home-playing") + mode));
            home.playback.stop();
        }
        {
            HomeWindow home;
            // Replaces the constructor's reply with one that has a plan. Its limit of 2000 appears
            // as "of 2,000 words this month", and the caption changes from "Unlimited" to "Free
            // plan".
            home.f.auth.backend.route("GET", usagePath,
                ScriptedReply::json(200, usageAnswer(R"(,"plan":{"tier":"free","word_limit":2000,"words_used":850})")));
            home.f.defaults->setValue(SettingsKeys::onboardingSkipped, true);
            QQuickWindow* w = home.open(dark);
            QVERIFY(w);
            QTRY_COMPARE(home.f.item(QStringLiteral("home.usage.suffix"))->property("text").toString(),
                QStringLiteral("of 2,000 words this month"));
            QCOMPARE(home.f.item(QStringLiteral("home.usage.caption"))->property("text").toString(),
                QStringLiteral("Free plan · time saved: 1m"));
            QQuickItem* reminder = home.f.item(QStringLiteral("home.reminder"));
            // Both waits let the reminder settle at full opacity and its slot at full height, 28
            // more than the reminder's own, so the picture is not taken halfway. A reminder 100
            // high would need a slot of 128.
            QTRY_COMPARE(reminder->opacity(), 1.0);
            QTRY_COMPARE(home.f.item(QStringLiteral("home.reminderSlot"))->height(), reminder->implicitHeight() + 28);
            QVERIFY(keepScreenshot(w->grabWindow(), QStringLiteral("home-limited-reminder") + mode));
        }
    }
};

QUORVIK_TEST_CUSTOM_MAIN(tst_HomeScreen, runOnOwnDesktop<tst_HomeScreen>)

} // namespace HomeScreenTests

#include "tst_HomeScreen.moc"
