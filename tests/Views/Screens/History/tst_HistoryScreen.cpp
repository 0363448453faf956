// The History screen on the real window over a dictation history on SQLite, correction
// learning with Hunspell's en_US and the dictionary and transcription on the test
// backend: selecting, editing by keys, learned terms and their Undo, Clear All and Delete
// Entry with their Undo notice, a refused save, re-transcription through the pipeline,
// and what AT-SPI reads.
#include "Config/SettingsKeys.h"
#include "Linux/Desktop/SystemSpellChecker.h"
#include "Transcription/TranscriptionService.h"
#include "Vocabulary/DictionaryLearningAnalyzer.h"
#include "Vocabulary/VocabularyService.h"
#include "support/MainWindowFixture.h"
#include "support/ManualSleep.h"
#include "support/PipelineHarness.h"
#include "support/QuickItems.h"
#include "support/QuorvikPluginImport.h"
#include "support/SQLiteHistory.h"
#include "support/Screenshots.h"
#include "support/TestEntry.h"
#include "support/WindowTestSteps.h"
#include "support/XTestInput.h"

#include <QAccessible>
#include <QJsonArray>
#include <QJsonObject>
#include <QQmlExtensionPlugin>
#include <QTest>
#include <QtQuickTest/quicktest.h>

#include <X11/keysym.h>

#include <algorithm>

namespace HistoryScreenTests {

using namespace quorvik;
using namespace quorvik::test;
using Mode = ThemeService::Mode;

namespace {

const QString vocabularyPath = QStringLiteral("/rest/v1/vocabulary_terms");
const QString transcribePath = QStringLiteral("/functions/v1/transcribe");
const QString transcribed = QStringLiteral("So I went to the store.");

ScriptedReply echoInsert(const RecordedRequest& r)
{
    const QJsonObject sent = r.json();
    return ScriptedReply::json(201,
        QJsonArray { QJsonObject { { "id", QUuid::createUuid().toString(QUuid::WithoutBraces) },
            { "term", sent.value("term") }, { "replacement", QJsonValue::Null }, { "is_favorite", false },
            { "created_at", "2026-01-01T00:00:00Z" }, { "source", sent.value("source").toString("manual") } } });
}

QByteArray transcriptAnswer()
{
    return QJsonDocument(QJsonObject { { "text", transcribed }, { "raw", "so i went to the store" },
                             { "engine", "cloud" }, { "cleaned", true }, { "ai_succeeded", true },
                             { "finish_reason", "stop" }, { "truncated", false }, { "integrity_verified", true } })
        .toJson(QJsonDocument::Compact);
}

// The window's History route over real stores and services; the pipeline's desktop
// parts are fakes.
struct Screen {
    // The window's notices go when the test says.
    ManualSleep noticeTime;
    MainWindowFixture f;
    SQLiteHistory store { f.defaults.get() };
    SystemSpellChecker spelling;
    DictionaryLearningAnalyzer learning { *f.vocabulary, spelling };
    TranscriptionService transcription { f.auth.backend.url(transcribePath), *f.auth.service };
    PipelineHarness pipeline { { .transcription = &transcription, .history = store.history.get() } };
    XTestInput input;

    explicit Screen(Mode mode = Mode::light)
    {
        f.theme->setMode(mode);
        // The rows' ages are measured to the wall clock.
        store.now = QDateTime::currentDateTimeUtc();
        f.auth.backend.route("GET", vocabularyPath, ScriptedReply::json(200, QByteArray("[]")));
        f.auth.backend.route("POST", vocabularyPath, echoInsert);
        f.auth.backend.route("DELETE", vocabularyPath, ScriptedReply::empty(204));
        f.auth.backend.route("POST", transcribePath, ScriptedReply::json(200, transcriptAnswer()));
        f.workspace.names.insert(QStringLiteral("org.example.Scribe"), QStringLiteral("Scribble"));
        f.history = store.history.get();
        f.learning = &learning;
        f.onTranscribe = [this](QUuid id) { return pipeline.pipeline->transcribeHistoryRecording(id); };
        f.addServices = [this](Services& services) { services.bannerSleep = noticeTime.sleep(); };
    }

    bool open() { return f.openRoute(NavigationModel::Route::history, QStringLiteral("history")) != nullptr; }
    QQuickItem* item(const QString& name) const { return f.item(name); }
    QString text(const QString& name) const
    {
        QQuickItem* i = item(name);
        return i ? i->property("text").toString() : QString();
    }
    // The rows on screen, top to bottom. A row the list let go of stays among its
    // children, kept for reuse and only hidden from drawing, so the list is asked.
    QList<QQuickItem*> rows() const
    {
        QList<QQuickItem*> out;
        QQuickItem* list = item(QStringLiteral("history.list"));
        if (!list)
            return out;
        const int count = list->property("count").toInt();
        for (int i = 0; i < count; ++i) {
            QQuickItem* row = nullptr;
            QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, row), Q_ARG(int, i));
            if (row && row->isVisible())
                out << row;
        }
        return out;
    }
    // Where the user sees it: a change shows (a row of buttons laid out again) only once
    // the window's pending polish has run, and until then an item's position is the old
    // layout's, where another button may be standing.
    void click(QQuickItem* i)
    {
        QVERIFY(QQuickTest::qWaitForPolish(f.window()));
        input.click(i->mapToGlobal(QPointF(i->width() / 2, i->height() / 2)).toPoint());
    }
    void click(const QString& name) { click(item(name)); }
    // Letters, digits, spaces and line breaks, with Shift for capitals.
    void type(const QString& text)
    {
        for (const QChar c : text) {
            if (c == u'\n')
                input.keys({ XK_Return });
            else if (c == u' ')
                input.keys({ XK_space });
            else if (c.isUpper())
                input.keys({ XK_Shift_L, xcb_keysym_t(c.toLower().unicode()) });
            else
                input.keys({ xcb_keysym_t(c.unicode()) });
        }
    }
    void replaceDraft(const QString& text)
    {
        input.keys({ XK_Control_L, XK_a });
        type(text);
    }
    bool focused(const QString& name) const
    {
        QQuickItem* i = item(name);
        return i && i->hasActiveFocus();
    }
    bool editing() const { return visibleOnScreen(item(QStringLiteral("history.detail.editor"))); }
    QString draft() const { return text(QStringLiteral("history.detail.editor")); }
    QStringList rowTexts() const
    {
        QStringList out;
        for (QQuickItem* row : rows())
            out << row->property("preview").toString();
        return out;
    }
    // The notice cards in the window's corner (one leaving while the next comes in).
    QList<QQuickItem*> notices() const
    {
        QList<QQuickItem*> out;
        const std::function<void(QQuickItem*)> walk = [&](QQuickItem* item) {
            if (item->objectName() == QLatin1String("app.notification"))
                out << item;
            for (QQuickItem* child : item->childItems())
                walk(child);
        };
        walk(f.window()->contentItem());
        return out;
    }
    // The one notice shown, once any earlier one has gone.
    QQuickItem* notice() const
    {
        const QList<QQuickItem*> shown = notices();
        return shown.size() == 1 && shown.first()->opacity() == 1 ? shown.first() : nullptr;
    }
    QString noticeTitle() const { return notice() ? notice()->property("title").toString() : QString(); }
    bool shot(const QString& state)
    {
        const QString theme = f.theme->mode() == Mode::dark ? QStringLiteral("dark") : QStringLiteral("light");
        return keepScreenshot(f.window()->grabWindow(), QStringLiteral("history-") + state + u'-' + theme);
    }
};

void themes()
{
    QTest::addColumn<Mode>("mode");
    QTest::newRow("light") << Mode::light;
    QTest::newRow("dark") << Mode::dark;
}

} // namespace

class tst_HistoryScreen : public QObject {
    Q_OBJECT
private slots:
    void cleanup() { QuorvikAppDelegate::setHost(nullptr); }

    void anEmptyHistory_data() { themes(); }
    void anEmptyHistory()
    {
        QFETCH(Mode, mode);
        Screen s(mode);
        QVERIFY(s.open());
        QTRY_VERIFY(visibleOnScreen(s.item(QStringLiteral("history.empty"))));
        QVERIFY(visibleOnScreen(s.item(QStringLiteral("history.noSelection"))));
        QCOMPARE(s.text(QStringLiteral("history.count")), QStringLiteral("0 entries"));
        QVERIFY(!s.item(QStringLiteral("history.clear"))->isEnabled());
        QVERIFY(s.shot(QStringLiteral("empty")));
    }

    // Select, Edit (the caret in the editor), type, Ctrl+Return; trailing spaces keep
    // Save and Ctrl+S off; Escape leaves; Ctrl+F goes to the search.
    void selectEditAndSaveByKeys_data() { themes(); }
    void selectEditAndSaveByKeys()
    {
        QFETCH(Mode, mode);
        Screen s(mode);
        const QUuid hello = s.store.add(QStringLiteral("hello world"), QStringLiteral("org.example.Scribe"), 300);
        s.store.add(QStringLiteral("deploy the build"), QStringLiteral("org.example.Mail"), 60);
        QVERIFY(s.open());
        QTRY_COMPARE(s.rows().size(), 2);
        s.click(s.rows().at(1));
        QTRY_COMPARE(s.text(QStringLiteral("history.detail.text")), QStringLiteral("hello world"));
        QVERIFY(s.rows().at(1)->property("isSelected").toBool());
        QVERIFY(s.shot(QStringLiteral("selected")));

        s.click(QStringLiteral("history.detail.edit"));
        QTRY_VERIFY(s.editing());
        QTRY_VERIFY(s.focused(QStringLiteral("history.detail.editor")));
        s.replaceDraft(QStringLiteral("  hello World \n"));
        QTRY_COMPARE(s.draft(), QStringLiteral("  hello World \n"));
        QTRY_COMPARE(s.f.root()->commands()->saveItemTitle(), QStringLiteral("Save Transcription"));
        s.input.keys({ XK_Control_L, XK_Return });
        QTRY_VERIFY(!s.editing());
        QTRY_COMPARE(s.text(QStringLiteral("history.detail.text")), QStringLiteral("hello World"));
        QCOMPARE(s.store.storedText(hello), std::optional(QStringLiteral("hello World")));

        s.click(QStringLiteral("history.detail.edit"));
        QTRY_VERIFY(s.focused(QStringLiteral("history.detail.editor")));
        s.input.keys({ XK_End });
        s.input.keys({ XK_Control_L, XK_End });
        s.type(QStringLiteral("   "));
        QTRY_COMPARE(s.draft(), QStringLiteral("hello World   "));
        QVERIFY(!s.item(QStringLiteral("history.detail.save"))->isEnabled());
        QVERIFY(!s.f.root()->commands()->saveItemEnabled());
        s.input.keys({ XK_Control_L, XK_s });
        s.input.keys({ XK_Control_L, XK_Return });
        QVERIFY(s.editing());
        s.input.keys({ XK_Escape });
        QTRY_VERIFY(!s.editing());
        QCOMPARE(s.store.storedText(hello), std::optional(QStringLiteral("hello World")));

        s.input.keys({ XK_Control_L, XK_f });
        QTRY_VERIFY(s.focused(QStringLiteral("history.search")));
        s.type(QStringLiteral("scrib"));
        QTRY_COMPARE(s.rows().size(), 1);
        QCOMPARE(s.text(QStringLiteral("history.count")), QStringLiteral("1 entry"));
    }

    // A word en_US lacks is learned and announced; Undo deletes it on the backend once.
    // With learning off, no term is sent.
    void learnedTermsAndUndo_data() { themes(); }
    void learnedTermsAndUndo()
    {
        QFETCH(Mode, mode);
        Screen s(mode);
        s.store.add(QStringLiteral("deploy cubernetes now"), QStringLiteral("org.example.Scribe"), 60);
        QVERIFY(s.open());
        QTRY_VERIFY(visibleOnScreen(s.item(QStringLiteral("history.detail.edit"))));
        s.click(QStringLiteral("history.detail.edit"));
        QTRY_VERIFY(s.focused(QStringLiteral("history.detail.editor")));
        s.replaceDraft(QStringLiteral("deploy Kubernetes now"));
        QTRY_COMPARE(s.draft(), QStringLiteral("deploy Kubernetes now"));
        s.input.keys({ XK_Control_L, XK_Return });
        QTRY_VERIFY_WITH_TIMEOUT(visibleOnScreen(s.item(QStringLiteral("history.detail.learned"))), 20000);
        QCOMPARE(s.text(QStringLiteral("history.detail.learned.message")),
            QStringLiteral("Added \u201CKubernetes\u201D to Dictionary"));
        QCOMPARE(s.f.auth.backend.requests("POST", vocabularyPath).size(), 1);
        QVERIFY(s.shot(QStringLiteral("learned")));

        s.click(QStringLiteral("history.detail.learnedUndo"));
        QTRY_VERIFY(!visibleOnScreen(s.item(QStringLiteral("history.detail.learned"))));
        QTRY_COMPARE(s.f.auth.backend.requests("DELETE", vocabularyPath).size(), 1);

        s.f.defaults->setValue(SettingsKeys::dictionaryLearnFromEdits, false);
        s.click(QStringLiteral("history.detail.edit"));
        QTRY_VERIFY(s.focused(QStringLiteral("history.detail.editor")));
        s.replaceDraft(QStringLiteral("deploy Kubernetez now"));
        QTRY_COMPARE(s.draft(), QStringLiteral("deploy Kubernetez now"));
        s.input.keys({ XK_Control_L, XK_Return });
        QTRY_COMPARE(s.text(QStringLiteral("history.detail.text")), QStringLiteral("deploy Kubernetez now"));
        QCOMPARE(s.f.auth.backend.requests("POST", vocabularyPath).size(), 1);
    }

    // Clear All and Delete Entry take one click; the notice offers Undo, taken by the
    // pointer or by Ctrl+Z, which brings the rows back with their recordings; once the
    // notice goes, the delete is final in the file and on disk.
    void deletesAndTheirUndo_data() { themes(); }
    void deletesAndTheirUndo()
    {
        QFETCH(Mode, mode);
        Screen s(mode);
        const QUuid a = s.store.add(
            QStringLiteral("alpha"), QStringLiteral("org.example.Scribe"), 300, FakeRecordingEncoding::wav());
        s.store.add(QStringLiteral("bravo"), QStringLiteral("org.example.Mail"), 200);
        const QUuid c = s.store.add(
            QStringLiteral("charlie"), QStringLiteral("org.example.Scribe"), 100, FakeRecordingEncoding::wav());
        QTRY_COMPARE(s.store.history->audioEntryIDs(), QSet<QUuid>({ a, c }));
        const QString recording = s.store.history->audioURL(a)->toLocalFile();
        const QStringList all { "charlie", "bravo", "alpha" };
        QVERIFY(s.open());
        QTRY_COMPARE(s.rowTexts(), all);

        QVERIFY(s.f.click(s.input, QStringLiteral("history.clear")));
        QTRY_VERIFY(s.rows().isEmpty());
        QTRY_COMPARE(s.noticeTitle(), QStringLiteral("3 entries deleted"));
        QVERIFY(visibleOnScreen(s.item(QStringLiteral("app.notification.undo"))));
        QVERIFY(QFile::exists(recording));
        QVERIFY(s.shot(QStringLiteral("cleared-undo")));
        const QString missing
            = missingFromOwnAtSpiTree(QStringLiteral(QUORVIK_ATSPI_TREE), { QStringLiteral("push button\tUndo") });
        QVERIFY2(missing.isEmpty(), qPrintable(missing));
        QVERIFY(s.f.click(s.input, QStringLiteral("app.notification.undo")));
        QTRY_COMPARE(s.rowTexts(), all);
        QTRY_VERIFY(s.notices().isEmpty());
        QCOMPARE(s.store.history->audioEntryIDs(), QSet<QUuid>({ a, c }));

        // By the keyboard: Ctrl+Z while the notice shows.
        QVERIFY(s.f.click(s.input, QStringLiteral("history.clear")));
        QTRY_COMPARE(s.noticeTitle(), QStringLiteral("3 entries deleted"));
        QVERIFY(s.rows().isEmpty());
        QVERIFY(keysIn(s.input, s.f.window(), { XK_Control_L, XK_z }));
        QTRY_COMPARE(s.rowTexts(), all);
        QTRY_VERIFY(s.notices().isEmpty());

        // Delete Entry, then the notice's time runs out: the row and its recording go.
        QVERIFY(clickItem(s.input, s.rows().last()));
        QTRY_COMPARE(s.text(QStringLiteral("history.detail.text")), QStringLiteral("alpha"));
        QVERIFY(s.f.click(s.input, QStringLiteral("history.detail.delete")));
        QTRY_COMPARE(s.rowTexts(), QStringList({ "charlie", "bravo" }));
        QTRY_COMPARE(s.noticeTitle(), QStringLiteral("1 entry deleted"));
        QVERIFY(s.store.storedText(a).has_value());
        emit s.noticeTime.elapse();
        QTRY_VERIFY(s.notices().isEmpty());
        QTRY_VERIFY(!s.store.storedText(a).has_value());
        QTRY_VERIFY(!QFile::exists(recording));
        // Nothing left to undo.
        QVERIFY(keysIn(s.input, s.f.window(), { XK_Control_L, XK_z }));
        QCOMPARE(s.rowTexts(), QStringList({ "charlie", "bravo" }));
        QCOMPARE(s.store.history->audioEntryIDs(), QSet<QUuid> { c });
    }

    // The store refuses the write: the error in place of the hint, the draft kept;
    // saved once the store takes writes again.
    void aRefusedSave_data() { themes(); }
    void aRefusedSave()
    {
        QFETCH(Mode, mode);
        Screen s(mode);
        const QUuid id = s.store.add(QStringLiteral("hello world"), QStringLiteral("org.example.Scribe"), 60);
        QVERIFY(s.open());
        QTRY_VERIFY(visibleOnScreen(s.item(QStringLiteral("history.detail.edit"))));
        QVERIFY(s.store.refuseWrites());
        s.click(QStringLiteral("history.detail.edit"));
        QTRY_VERIFY(s.focused(QStringLiteral("history.detail.editor")));
        s.replaceDraft(QStringLiteral("hello there"));
        QTRY_COMPARE(s.draft(), QStringLiteral("hello there"));
        s.input.keys({ XK_Control_L, XK_Return });
        QTRY_COMPARE(
            s.text(QStringLiteral("history.detail.editError")), QStringLiteral("Couldn't save your edit. Try again."));
        QVERIFY(s.editing());
        QCOMPARE(s.draft(), QStringLiteral("hello there"));
        QVERIFY(s.shot(QStringLiteral("editing-error")));

        QVERIFY(s.store.allowWrites());
        s.click(QStringLiteral("history.detail.save"));
        QTRY_VERIFY(!s.editing());
        QCOMPARE(s.store.storedText(id), std::optional(QStringLiteral("hello there")));
    }

    // Transcribe on an entry without text reaches the pipeline; the backend's text
    // replaces the row's and the entry no longer offers the button.
    void transcribeAFailedEntry_data() { themes(); }
    void transcribeAFailedEntry()
    {
        QFETCH(Mode, mode);
        Screen s(mode);
        s.f.auth.backend.route("POST", transcribePath, ScriptedReply::held());
        const QUuid id = s.store.add(QString(), QStringLiteral("org.example.Scribe"), 60, FakeRecordingEncoding::wav());
        QTRY_VERIFY(s.store.history->audioEntryIDs().contains(id));
        QVERIFY(s.open());
        QTRY_VERIFY(visibleOnScreen(s.item(QStringLiteral("history.detail.transcribe"))));
        QCOMPARE(s.item(QStringLiteral("history.detail.transcribe"))->property("title").toString(),
            QStringLiteral("Transcribe"));
        QVERIFY(!visibleOnScreen(s.item(QStringLiteral("history.detail.edit"))));
        QCOMPARE(s.text(QStringLiteral("history.detail.text")), QStringLiteral("No transcription"));
        s.click(QStringLiteral("history.detail.transcribe"));
        QTRY_COMPARE(s.f.auth.backend.heldCount(), 1);
        QCOMPARE(s.item(QStringLiteral("history.detail.transcribe"))->property("title").toString(),
            QStringLiteral("Transcribing…"));
        QVERIFY(s.shot(QStringLiteral("transcribing")));
        QVERIFY(s.f.auth.backend.answerHeld(ScriptedReply::json(200, transcriptAnswer())));
        QTRY_COMPARE(s.text(QStringLiteral("history.detail.text")), transcribed);
        QTRY_VERIFY(!visibleOnScreen(s.item(QStringLiteral("history.detail.transcribe"))));
        QCOMPARE(s.rows().first()->property("preview").toString(), transcribed);
    }

    // Texts are never read as markup; AT-SPI reads the rows, the title and the
    // buttons with their roles.
    void plainTextAndAccessibility()
    {
        Screen s;
        const QString markup = QStringLiteral("<b>bold</b> &amp; <i>x</i>");
        s.f.workspace.names.insert(QStringLiteral("org.example.Markup"), QStringLiteral("<u>Markup</u>"));
        s.store.add(markup, QStringLiteral("org.example.Markup"), 60);
        QVERIFY(s.open());
        QTRY_COMPARE(s.rows().size(), 1);
        QQuickItem* preview = findItem(s.rows().first(), QStringLiteral("history.entry.preview"));
        QQuickItem* app = findItem(s.rows().first(), QStringLiteral("history.entry.app"));
        QCOMPARE(preview->property("text").toString(), markup);
        QCOMPARE(app->property("text").toString(), QStringLiteral("<u>Markup</u>"));
        QCOMPARE(s.text(QStringLiteral("history.detail.text")), markup);
        QCOMPARE(s.item(QStringLiteral("history.detail.text"))->property("textFormat").toInt(), 0); // plain

        const QStringList expected { QStringLiteral("heading\tTranscription Details"),
            QStringLiteral("push button\tCopy"), QStringLiteral("push button\tEdit\tCorrect this transcription"),
            QStringLiteral("push button\tDelete Entry"), QStringLiteral("push button\tClear All"),
            QStringLiteral("list item\t<u>Markup</u>, 1m ago, ") + markup };
        const QString missing = missingFromOwnAtSpiTree(QStringLiteral(QUORVIK_ATSPI_TREE), expected);
        QVERIFY2(missing.isEmpty(), qPrintable(missing));
    }
};

QUORVIK_TEST_CUSTOM_MAIN(tst_HistoryScreen, runOnOwnDesktop<tst_HistoryScreen>)

} // namespace HistoryScreenTests

#include "tst_HistoryScreen.moc"
