// The voice-engine page on the real main window: the system recogniser over Debian's
// PocketSphinx model (or an empty folder), the Parakeet model downloaded from the test
// backend into a temporary folder and loaded by the fake speech library, XTest clicks
// on an X server of the test's own with openbox, and the tree read over AT-SPI. With
// QUORVIK_SCREENSHOT_DIR set, each state is kept in both themes.
#include "Dictation/VoiceEngineRouter.h"
#include "Linux/Speech/PocketSphinxModelInventory.h"
#include "OnDevice/Parakeet/ParakeetModelFiles.h"
#include "Views/Screens/VoiceEngine/VoiceEngineScreenModel.h"
#include "support/FakeParakeetRuntime.h"
#include "support/MainWindowFixture.h"
#include "support/ModelArchive.h"
#include "support/PrivateXServer.h"
#include "support/QuickItems.h"
#include "support/QuorvikPluginImport.h"
#include "support/Screenshots.h"
#include "support/ScriptedParakeetBackend.h"
#include "support/TestEntry.h"
#include "support/WindowTestSteps.h"
#include "support/XTestInput.h"

#include <QAccessible>
#include <QCoroTask>
#include <QGuiApplication>
#include <QQmlExtensionPlugin>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace VoiceEngineScreenTests {

using namespace quorvik;
using namespace quorvik::test;
using Route = NavigationModel::Route;
using Mode = ThemeService::Mode;
using Status = VoiceEngineRowModel::Status;
using PKind = ParakeetModelState::Kind;

namespace {

// The settings key of the chosen engine. Screen writes it before the page opens and selected()
// reads it back, so the tests see what is really stored and not what the page displays.
const QString key = QStringLiteral("voiceEngine.selected");
// Used both for the backend's route and for the model's URL; the two must agree or the download
// finds no archive.
const QString archivePath = QStringLiteral("/models/parakeet.tar.gz");

// installed keeps the default configuration, so it needs the system's PocketSphinx model on the
// machine; missing points the inventory at an empty folder.
enum class Recogniser { installed, missing };
// fromBackend downloads over HTTP and loads with the fake library. scripted lets a test hold the
// download or the load and release it later. noRuntime tells the window that there is no speech
// library.
enum class Parakeet { fromBackend, scripted, noRuntime };

// The window over the page's real services.
struct Screen {
    // Members are destroyed in reverse order, so the fixture goes before the folders, the
    // inventory, the runtime and the scripted backend it works with. Keep those declared above it.
    QTemporaryDir emptyFolder;
    std::unique_ptr<PocketSphinxModelInventory> inventory;
    QTemporaryDir models;
    std::shared_ptr<FakeParakeetRuntime> runtime = std::make_shared<FakeParakeetRuntime>();
    ScriptedParakeetBackend scripted;
    MainWindowFixture f;
    // Null until open() has run; keep() dereferences it without a check.
    QQuickWindow* w = nullptr;
    XTestInput input;

    // Prepares theme, stored choice and services but does not open the page. A test sets up its
    // backend between this constructor and open(), as with onDisk, which the refresh in open()
    // should find.
    Screen(Recogniser recogniser, Parakeet parakeet, VoiceEngine selected = VoiceEngine::cloud, bool dark = false)
    {
        PocketSphinxConfig config;
        if (recogniser == Recogniser::missing)
            config.modelFolder = emptyFolder.path();
        inventory = std::make_unique<PocketSphinxModelInventory>(config);
        f.theme->setMode(dark ? Mode::dark : Mode::light);
        f.defaults->setValue(key, VoiceEngines::rawValue(selected));
        // noRuntime takes the second branch as well; what sets it apart is the false passed to
        // useVoiceEngine below.
        ParakeetModelBackend backend = parakeet == Parakeet::scripted
            ? scripted.backend()
            : ParakeetModelBackend::speechPackage(runtime, { f.auth.backend.url(archivePath), {} }, &f.auth.http);
        f.useVoiceEngine(*inventory, models.path(), parakeet != Parakeet::noRuntime, backend);
    }
    // Serves the model's archive in `pieces` pieces, `gap` apart.
    void serveArchive(int pieces, std::chrono::milliseconds gap)
    {
        // Built under the application's own folder name constant, so the archive follows if that
        // name changes.
        const QByteArray archive
            = ModelArchive::build(ModelArchive::model(QString::fromLatin1(ParakeetModelFiles::folderName)));
        f.auth.backend.route(
            "GET", archivePath, ScriptedReply::text(200, archive, "application/gzip").trickled(pieces, gap));
    }
    // The launch's look at both models, then the window on the page.
    bool open()
    {
        // Looking at the system model is a coroutine and is waited for here, so its result is in
        // before the page opens.
        QCoro::waitFor(f.appleSpeechModel->refresh());
        f.parakeetModel->refresh();
        w = f.openRoute(Route::voiceEngine, QStringLiteral("voiceEngine.screen"));
        // False when there is no window or the hero card is not visible within 10 s. Tests verify
        // this result before they look up items or rows.
        return w && QTest::qWaitFor([&] { return visibleOnScreen(f.item(QStringLiteral("voiceEngine.hero"))); }, 10000);
    }
    VoiceEngineScreenModel* model() const
    {
        return f.screenModel<VoiceEngineScreenModel>(QStringLiteral("voiceEngine.screen"));
    }
    // Dereferences model() unchecked, so call it after open() has succeeded.
    VoiceEngineRowModel* row(VoiceEngine engine) const { return model()->row(engine); }
    QString selected() const { return f.defaults->stringValue(key).value_or(QString()); }
    QString text(const QString& name) const
    {
        QQuickItem* i = f.item(name);
        // A missing item gives a text with its name in it, so a failed comparison says which item
        // was not found.
        return i ? i->property("text").toString() : QStringLiteral("<missing %1>").arg(name);
    }
    QString heroTitle() const { return text(QStringLiteral("voiceEngine.hero.title")); }
    // A point of a row left of its status area: its provider mark.
    // A click on the row's body, left of its buttons, once the row is laid out.
    bool clickRowBody(VoiceEngine engine)
    {
        const QString name = QStringLiteral("voiceEngine.row.") + VoiceEngines::rawValue(engine);
        if (settledCentre(f.item(name)).isNull())
            return false;
        // Looked up again, since the item found before the wait may have been replaced while the
        // layout settled.
        QQuickItem* r = f.item(name);
        // 40 from the left edge at half height. The point is mapped to global coordinates because
        // the click goes through the X server and not straight to the item.
        return r && clickIn(input, r->window(), r->mapToGlobal(QPointF(40, r->height() / 2)).toPoint());
    }
    bool click(const QString& name) { return f.click(input, name); }
    // The page scrolled to its end, where the listed rows are, and kept.
    void keep(const QString& state, bool dark) const
    {
        // The maximum keeps a short page at its top: content 500 high in a view of 700 would
        // otherwise scroll to -200.
        if (QQuickItem* scroller = f.item(QStringLiteral("voiceEngine.scroller")))
            scroller->setProperty(
                "contentY", std::max(0.0, scroller->property("contentHeight").toReal() - scroller->height()));
        // QVERIFY returns from keep() alone. A screenshot that fails is recorded as a failure, but
        // the calling test runs on.
        QVERIFY(keepScreenshot(w->grabWindow(),
            QStringLiteral("voice-engine-") + state + (dark ? QStringLiteral("-dark") : QStringLiteral("-light"))));
    }
};

// A line of the tree ends in a tab and the element's name, as in "list item\tQuorvik Cloud".
// Including the tab in the match ignores the role but demands the whole name: "95%" does not match
// a line that ends in "Speed 95%".
bool names(const QStringList& tree, const QString& name)
{
    return std::any_of(tree.begin(), tree.end(), [&](const QString& line) { return line.endsWith('\t' + name); });
}

} // namespace

class tst_VoiceEngineScreen : public QObject {
    Q_OBJECT
private slots:
    // QTest calls this after each table row, when the test's local Screen is already destroyed, so
    // no host carries over to the next window.
    void cleanup() { QuorvikAppDelegate::setHost(nullptr); }

    // A click on a row moves the hero card and the highlight, not the choice; assistive
    // technology reads the previewed row as selected and the gauges' labels.
    void previewingReadsOverAtSpi_data() { themes(); }
    void previewingReadsOverAtSpi()
    {
        QFETCH(bool, dark);
        Screen s(Recogniser::installed, Parakeet::fromBackend, VoiceEngine::cloud, dark);
        QVERIFY(s.open());
        QCOMPARE(s.heroTitle(), QStringLiteral("Quorvik Cloud"));
        QVERIFY(!visibleOnScreen(s.f.item(QStringLiteral("voiceEngine.warning"))));
        QVERIFY(!visibleOnScreen(s.f.item(QStringLiteral("voiceEngine.attribution"))));
        s.keep(QStringLiteral("cloud-active"), dark);

        const QString parakeetTitle = VoiceEngines::displayName(VoiceEngine::parakeet);
        QVERIFY(s.clickRowBody(VoiceEngine::parakeet));
        // The click travels through the X server and the event loop, so its effect is polled for
        // and not expected at once.
        QTRY_VERIFY(s.heroTitle() == parakeetTitle);
        QVERIFY(s.row(VoiceEngine::parakeet)->isPreviewed());
        QCOMPARE(s.selected(), QStringLiteral("cloud"));
        QTRY_VERIFY(visibleOnScreen(s.f.item(QStringLiteral("voiceEngine.attribution"))));
        // The dark row ends here; the accessibility tree is read in the light row alone.
        if (dark)
            return;
        // Asks for elements in the selected state. Parakeet's row has to be among them and the
        // cloud's must not be, although the cloud is still the chosen engine: selected here means
        // previewed.
        const QStringList selected = ownAtSpiTree(QStringLiteral(QUORVIK_ATSPI_TREE),
            [&](const QStringList& lines) { return lines.contains(QStringLiteral("list item\t") + parakeetTitle); },
            { QStringLiteral("selected") });
        QVERIFY2(selected.contains(QStringLiteral("list item\t") + parakeetTitle), qPrintable(selected.join('|')));
        QVERIFY(!selected.contains(QStringLiteral("list item\tQuorvik Cloud")));
        const QStringList gauges { QStringLiteral("Speed 95 percent"), QStringLiteral("Accuracy 85 percent") };
        const QStringList tree = ownAtSpiTree(QStringLiteral(QUORVIK_ATSPI_TREE), [&](const QStringList& lines) {
            return std::all_of(gauges.begin(), gauges.end(), [&](const QString& g) { return names(lines, g); });
        });
        for (const QString& gauge : gauges)
            QVERIFY2(names(tree, gauge), qPrintable(gauge));
        QVERIFY(!names(tree, QStringLiteral("95%"))); // the gauge's parts stay hidden
    }

    // The system recogniser, real: installed, Activate selects it with no install;
    // missing, the install fails and the row says why, the choice kept.
    void theSystemRecogniser_data()
    {
        QTest::addColumn<bool>("installed");
        QTest::addColumn<bool>("dark");
        // One theme is enough here, because the installed branch returns before the screenshot.
        QTest::newRow("installed") << true << false;
        QTest::newRow("missing, light") << false << false;
        QTest::newRow("missing, dark") << false << true;
    }
    void theSystemRecogniser()
    {
        QFETCH(bool, installed);
        QFETCH(bool, dark);
        Screen s(
            installed ? Recogniser::installed : Recogniser::missing, Parakeet::fromBackend, VoiceEngine::cloud, dark);
        QVERIFY(s.open());
        QList<AppleSpeechModelState::Kind> states;
        // Records states from the signal, connected before the click, because a brief downloading
        // state could come and go between two polls.
        QObject::connect(s.f.appleSpeechModel.get(), &OnDeviceModelStatus::stateChanged, s.w,
            [&] { states.append(s.f.appleSpeechModel->state().kind); });
        QVERIFY(s.click(QStringLiteral("voiceEngine.activate.appleSpeech")));
        if (installed) {
            QTRY_COMPARE(s.selected(), QStringLiteral("appleSpeech"));
            QVERIFY(!states.contains(AppleSpeechModelState::Kind::downloading));
            QTRY_COMPARE(s.row(VoiceEngine::appleSpeech)->status(), Status::active);
            return;
        }
        QTRY_COMPARE(s.row(VoiceEngine::appleSpeech)->status(), Status::retry);
        QQuickItem* failure = s.f.item(QStringLiteral("voiceEngine.failure.appleSpeech"));
        QVERIFY(visibleOnScreen(failure));
        QCOMPARE(failure->property("text").toString(), QStringLiteral("Download failed"));
        // The help text is searched among the failure label's child objects and not through the
        // fixture's item lookup.
        QObject* help = failure->findChild<QObject*>(QStringLiteral("voiceEngine.failureHelp.appleSpeech"));
        QVERIFY(help);
        QCOMPARE(help->property("text").toString(), PocketSphinxModelInventory::notInstalledMessage);
        // The same reason must also reach assistive technology, as the label's accessible
        // description.
        QAccessibleInterface* label = QAccessible::queryAccessibleInterface(failure);
        QVERIFY(label);
        QCOMPARE(label->text(QAccessible::Description), PocketSphinxModelInventory::notInstalledMessage);
        QCOMPARE(s.selected(), QStringLiteral("cloud"));
        // The failed attempt still moved the hero card to the engine that was tried, while the
        // stored choice above stayed with the cloud.
        QCOMPARE(s.heroTitle(), QStringLiteral("PocketSphinx"));
        s.keep(QStringLiteral("failed-row"), dark);
    }

    // Activate on the row activates without previewing through the row; the percentages
    // rise, then the spinner, and the choice is written only then.
    void parakeetDownloadsLoadsAndIsChosen()
    {
        Screen s(Recogniser::installed, Parakeet::fromBackend);
        // 40 pieces 25 ms apart stretch the download to about a second, which leaves time for
        // several percentages to appear.
        s.serveArchive(40, std::chrono::milliseconds(25));
        QVERIFY(s.open());
        // One snapshot for each changed signal. The stored choice is read inside the signal, so it
        // shows what was saved at that very moment.
        struct Seen {
            Status status;
            QString percent;
            QString stored;
        };
        QList<Seen> seen;
        VoiceEngineRowModel* row = s.row(VoiceEngine::parakeet);
        QObject::connect(row, &VoiceEngineRowModel::changed, s.w, [&] {
            seen.append({ row->status(), row->downloadingText(), s.selected() });
        });
        QQuickItem* rowItem = s.f.item(QStringLiteral("voiceEngine.row.parakeet"));
        // preview and activate are signals of the QML item, which QQuickItem does not declare, so
        // the spies need the string form and not a member pointer.
        QSignalSpy previews(rowItem, SIGNAL(preview()));
        QSignalSpy activations(rowItem, SIGNAL(activate()));
        QVERIFY(s.click(QStringLiteral("voiceEngine.activate.parakeet")));
        QTRY_VERIFY(!activations.isEmpty());
        QCOMPARE(s.heroTitle(), VoiceEngines::displayName(VoiceEngine::parakeet));
        // Download, unpacking and loading all have to finish before the choice is written, hence a
        // limit well above the usual one.
        QTRY_COMPARE_WITH_TIMEOUT(s.selected(), QStringLiteral("parakeet"), 20000);
        QTRY_COMPARE(row->status(), Status::active);
        QVERIFY(previews.isEmpty());

        QStringList percents;
        int spinnerAt = -1;
        int activeAt = -1;
        for (int i = 0; i < seen.size(); ++i) {
            // Gathers the distinct percentages in order of appearance; a text already seen is
            // skipped.
            if (seen[i].status == Status::downloading && !percents.contains(seen[i].percent))
                percents.append(seen[i].percent);
            if (seen[i].status == Status::checking && spinnerAt < 0)
                spinnerAt = i;
            if (seen[i].status == Status::active && activeAt < 0)
                activeAt = i;
            // activeAt has been set for this snapshot by now, so the first active one is exempt.
            // In those before it, the spinner's included, the stored choice must still be the
            // cloud.
            if (activeAt < 0)
                QVERIFY2(seen[i].stored == QStringLiteral("cloud"), qPrintable(QString::number(i)));
        }
        QVERIFY2(percents.size() >= 2, qPrintable(percents.join(',')));
        // "Downloading " is 12 characters long, so "Downloading 42%" becomes "42%" and then 42. A
        // percentage that falls back after a higher one fails here.
        for (int i = 1; i < percents.size(); ++i)
            QVERIFY(percents[i].mid(12).chopped(1).toInt() > percents[i - 1].mid(12).chopped(1).toInt());
        // Also fails when either state was never seen, since its index is then still -1.
        QVERIFY(spinnerAt >= 0 && spinnerAt < activeAt);
        // Goes past the page: with the live choice and readiness, dictation itself would now be
        // routed to Parakeet.
        QCOMPARE(VoiceEngineRouter::route(
                     s.f.voiceEngine->selected(), s.f.appleSpeechModel->isReady(), s.f.parakeetModel->isReady()),
            DictationRoute::parakeet);
    }

    // From Apple Speech: Activate Parakeet, then the cloud while it downloads. The cloud
    // stays chosen and no model stays in memory (the load no longer wanted is skipped).
    void aLaterChoiceWinsOverTheDownload()
    {
        Screen s(Recogniser::installed, Parakeet::scripted, VoiceEngine::appleSpeech);
        // Set before the click, so that the download waits for releaseDownload() and the later
        // choice surely falls in the middle of it.
        s.scripted.holdDownload = true;
        QVERIFY(s.open());
        QCOMPARE(s.row(VoiceEngine::appleSpeech)->status(), Status::active);
        QVERIFY(s.click(QStringLiteral("voiceEngine.activate.parakeet")));
        // Without this wait the click on the cloud could come before the download has begun, and
        // the test would prove nothing about a later choice.
        QTRY_VERIFY(s.f.parakeetModel->state().kind == PKind::downloading);
        QVERIFY(s.click(QStringLiteral("voiceEngine.activate.cloud")));
        QTRY_VERIFY(s.selected() == QStringLiteral("cloud"));
        emit s.scripted.releaseDownload();
        // The download still runs to its end and the model stays on disk; it stops at downloaded,
        // with no transcriber created.
        QTRY_COMPARE(s.f.parakeetModel->state().kind, PKind::downloaded);
        QVERIFY(!s.f.parakeetModel->hasTranscriber());
        QCOMPARE(s.selected(), QStringLiteral("cloud"));
        QCOMPARE(s.row(VoiceEngine::cloud)->status(), Status::active);
    }

    // Chosen, on disk, not loaded: the strip's Load, its loading text, then no strip.
    void loadingTheActiveModelFromTheStrip_data() { themes(); }
    void loadingTheActiveModelFromTheStrip()
    {
        QFETCH(bool, dark);
        Screen s(Recogniser::installed, Parakeet::scripted, VoiceEngine::parakeet, dark);
        s.scripted.onDisk = true;
        // Keeps the loading state in place until releaseLoad(), so its text can be read without a
        // race.
        s.scripted.holdLoad = true;
        QVERIFY(s.open());
        QTRY_VERIFY(visibleOnScreen(s.f.item(QStringLiteral("voiceEngine.warning"))));
        QCOMPARE(s.text(QStringLiteral("voiceEngine.warning.message")),
            QStringLiteral("Parakeet model isn't loaded \u2014 dictation uses Quorvik Cloud until it is."));
        QCOMPARE(s.f.item(QStringLiteral("voiceEngine.repair"))->property("title").toString(), QStringLiteral("Load"));
        s.keep(QStringLiteral("warning-strip"), dark);
        QVERIFY(s.click(QStringLiteral("voiceEngine.repair")));
        QTRY_VERIFY(s.f.parakeetModel->state().kind == PKind::loading);
        QTRY_COMPARE(s.text(QStringLiteral("voiceEngine.warning.message")),
            QStringLiteral("Parakeet model is loading \u2014 dictation uses Quorvik Cloud until it's ready."));
        // While the model loads, the strip offers no button, so a second load cannot be started
        // from it.
        QVERIFY(!visibleOnScreen(s.f.item(QStringLiteral("voiceEngine.repair"))));
        emit s.scripted.releaseLoad();
        QTRY_VERIFY(!visibleOnScreen(s.f.item(QStringLiteral("voiceEngine.warning"))));
        QCOMPARE(s.selected(), QStringLiteral("parakeet"));
    }

    // A download at 42 %: the bar and its percentage.
    void aDownloadInProgress_data() { themes(); }
    void aDownloadInProgress()
    {
        QFETCH(bool, dark);
        Screen s(Recogniser::installed, Parakeet::scripted, VoiceEngine::cloud, dark);
        s.scripted.holdDownload = true;
        QVERIFY(s.open());
        QVERIFY(s.click(QStringLiteral("voiceEngine.activate.parakeet")));
        // The relay is null until the download has started; the next line calls its handler.
        QTRY_VERIFY(s.scripted.relay != nullptr);
        // A reported fraction of 0.21 is expected as 42%: in this phase the row shows twice the
        // reported value.
        s.scripted.relay->handler()({ ParakeetDownloadProgress::Phase::downloading, 0.21, 0, 1 });
        QTRY_COMPARE(s.text(QStringLiteral("voiceEngine.percent.parakeet")), QStringLiteral("Downloading 42%"));
        QVERIFY(visibleOnScreen(s.f.item(QStringLiteral("voiceEngine.progress.parakeet"))));
        s.keep(QStringLiteral("download-42"), dark);
        // Lets the held download finish, and shows that the activation still ends in Parakeet
        // being chosen.
        emit s.scripted.releaseDownload();
        QTRY_COMPARE(s.selected(), QStringLiteral("parakeet"));
    }

    // Without a speech library: a dimmed row with its reason; chosen, a strip without
    // a button.
    void withoutTheRuntime_data() { themes(); }
    void withoutTheRuntime()
    {
        QFETCH(bool, dark);
        Screen s(Recogniser::installed, Parakeet::noRuntime, VoiceEngine::cloud, dark);
        QVERIFY(s.open());
        QQuickItem* row = s.f.item(QStringLiteral("voiceEngine.row.parakeet"));
        QCOMPARE(row->opacity(), 0.55);
        QCOMPARE(
            s.text(QStringLiteral("voiceEngine.reason.parakeet")), QStringLiteral("Requires the Parakeet runtime"));
        QVERIFY(visibleOnScreen(s.f.item(QStringLiteral("voiceEngine.reason.parakeet"))));
        QVERIFY(!visibleOnScreen(s.f.item(QStringLiteral("voiceEngine.activate.parakeet"))));
        s.keep(QStringLiteral("unavailable-row"), dark);
        // Selected through the service, because the row has no visible Activate button to click in
        // this state.
        s.f.voiceEngine->select(VoiceEngine::parakeet);
        QTRY_VERIFY(visibleOnScreen(s.f.item(QStringLiteral("voiceEngine.warning"))));
        QCOMPARE(s.text(QStringLiteral("voiceEngine.warning.message")),
            QStringLiteral("Parakeet requires its runtime \u2014 dictation uses Quorvik Cloud."));
        QVERIFY(!visibleOnScreen(s.f.item(QStringLiteral("voiceEngine.repair"))));
        // The runtime is still absent, yet the row is no longer dimmed: being active outranks
        // being unavailable.
        QCOMPARE(s.f.item(QStringLiteral("voiceEngine.row.parakeet"))->opacity(), 1.0);
    }
};

// A main without a GUI would not do here: these tests open windows and click on them, so they run
// on a desktop of their own.
QUORVIK_TEST_CUSTOM_MAIN(tst_VoiceEngineScreen, runOnOwnDesktop<tst_VoiceEngineScreen>)

} // namespace VoiceEngineScreenTests

#include "tst_VoiceEngineScreen.moc"
