// The History screen's model over a real dictation history on SQLite: the search,
// which entry is shown and which row highlighted, the rows' changes, Delete and
// Clear All, the borrowed commands, and an edit whose save outlives its pane.
#include "Views/Components/AppNotificationCenter.h"
#include "Views/Screens/History/HistoryScreenModel.h"
#include "Views/Window/AppCommands.h"
#include "support/FakePasteboard.h"
#include "support/FakeVocabulary.h"
#include "support/FakeWorkspace.h"
#include "support/ManualSleep.h"
#include "support/NoLearning.h"
#include "support/SQLiteHistory.h"
#include "support/TestEntry.h"

#include <QCoro/QCoroSignal>
#include <QSignalSpy>
#include <QTest>
#include <QUrlQuery>

namespace HistoryScreenModelTests {

using namespace quorvik;
using namespace quorvik::test;

namespace {

// What a held re-transcription waits for.
class Gate : public QObject {
    Q_OBJECT
signals:
    void opened();
};

// Holds real stores and fakes for one test. The order of the members matters: the model gets raw
// pointers to the stores, fakes and commands above it, so model and pane come last and are
// destroyed first. Tests add entries, call open(), then drive the model directly; no view stands
// behind it.
struct Screen {
    SQLiteHistory store;
    NoLearning learning;
    FakeVocabulary vocabulary;
    FakeWorkspace workspace;
    FakePasteboard pasteboard;
    AppCommands commands;
    // The window's notices, whose time runs out when the test says.
    ManualSleep noticeTime;
    // Must follow noticeTime, whose sleep it takes while being constructed. The five seconds do
    // not pass by themselves: a notice times out when a test emits noticeTime.elapse().
    AppNotificationCenter notices { std::chrono::seconds(5), noticeTime.sleep() };
    // The ids handed to onTranscribe, in order, so that a test can see a second request being
    // ignored.
    QList<QUuid> transcribed;
    Gate transcription;
    std::unique_ptr<HistoryScreenModel> model;
    // Stands for the view's pane: the detail model is made on this object, so replacing it is how
    // a test makes a pane go away.
    std::unique_ptr<QObject> pane;

    Screen() { workspace.names.insert(QStringLiteral("org.example.Scribe"), QStringLiteral("Scribble")); }
    ClipboardHistory& history() { return *store.history; }
    // Separate from the constructor so that a test can fill the store first and see what the model
    // makes of entries that already exist.
    void open()
    {
        HistoryScreenModel::Services s;
        s.history = store.history.get();
        s.learning = &learning;
        s.vocabulary = &vocabulary;
        s.defaults = store.defaults.get();
        s.workspace = &workspace;
        s.pasteboard = &pasteboard;
        s.supportEmail = QStringLiteral("help@example.test");
        // Reads the store's clock at each call rather than copying it, so a test that moves
        // store.now also moves the ages the rows show.
        s.now = [this] { return store.now; };
        // The id is recorded before the coroutine suspends, so a test can check it at once. The
        // task then stays unfinished until the test emits Gate::opened, which keeps the entry in
        // its transcribing state.
        s.onTranscribe = [this](QUuid id) -> QCoro::Task<> {
            transcribed << id;
            co_await qCoro(&transcription, &Gate::opened);
        };
        // The window is reduced to what the model borrows: a way to show a notice together with
        // its Undo, and the shared commands. The Undo is moved along, so the notice center holds
        // it from then on.
        model = std::make_unique<HistoryScreenModel>(s,
            WindowEnvironment([this](const AppNotification& n,
                                  AppNotificationCenter::Undo undo) { notices.show(n, std::move(undo)); },
                {}, &commands));
        showPane();
    }
    // As the view does: a new pane for the shown entry whenever it changes.
    void showPane()
    {
        // The old pane goes before the new detail model is made, so two panes are not alive
        // together. Nothing here listens for displayedChanged: a test must call showPane() after
        // the shown entry changes, and pointers taken from the previous detail() should not be
        // used after that.
        pane.reset();
        if (!model->hasDisplayed())
            return;
        pane = std::make_unique<QObject>();
        model->makeDetail(pane.get());
    }
    QStringList shownTexts() const
    {
        QStringList out;
        for (const ClipboardEntry& e : model->filtered())
            out << e.text;
        return out;
    }
    // The dash means that no entry is shown; no test stores an entry with that text, so the two
    // cases cannot be confused.
    QString displayedText() const { return model->displayed() ? model->displayed()->text : QStringLiteral("-"); }
    // Looks for the highlighted id among the filtered rows, so the dash covers both no highlight
    // and a highlight that the search has hidden.
    QString highlightedText() const
    {
        for (const ClipboardEntry& e : model->filtered())
            if (model->highlighted() == e.id)
                return e.text;
        return QStringLiteral("-");
    }
};

} // namespace

class tst_HistoryScreenModel : public QObject {
    Q_OBJECT
private slots:
    // The stored text and the application's name, in any case, the query trimmed;
    // never the "No transcription" stand-in nor the window.
    void search_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("found");
        const QString a = QStringLiteral("Meeting notes for Monday");
        const QString b = QStringLiteral("groceries list");
        const QString c = QStringLiteral("   ");
        // The expected order is newest first: the entries are stored 10, 20 and 30 seconds old as
        // a, b and c.
        QTest::newRow("empty") << "" << QStringList { a, b, c };
        QTest::newRow("only spaces and newlines") << " \n " << QStringList { a, b, c };
        QTest::newRow("text, padded, other case") << "  MEETING \n" << QStringList { a };
        // Matches through the name the workspace gives: org.example.Scribe is registered as
        // "Scribble", and the trimmed query "SCRIB" is found in it whatever the case.
        QTest::newRow("application name") << "  SCRIB " << QStringList { a };
        // One query, two kinds of match: "notes" is in the text of a, while b has it in its
        // application, org.example.Notes, and not in "groceries list".
        QTest::newRow("text or name") << "notes" << QStringList { a, b };
        QTest::newRow("the blank stand-in") << "No transcription" << QStringList {};
        // The entry c was stored without an application and is still found by the word "unknown".
        QTest::newRow("no application") << "unknown" << QStringList { c };
        QTest::newRow("the window") << "Budget.xlsx" << QStringList {};
        QTest::newRow("nothing") << "zzz" << QStringList {};
    }
    void search()
    {
        QFETCH(QString, query);
        QFETCH(QStringList, found);
        Screen s;
        s.store.add(QStringLiteral("   "), std::nullopt, 30);
        s.store.add(QStringLiteral("groceries list"), QStringLiteral("org.example.Notes"), 20);
        s.store.add(QStringLiteral("Meeting notes for Monday"), QStringLiteral("org.example.Scribe"), 10);
        s.open();
        s.model->setQuery(query);
        QCOMPARE(s.shownTexts(), found);
        // The total ignores the query and stays at 3, while the filtered line and the footer
        // follow the matches.
        QCOMPARE(s.model->totalLine(), QStringLiteral("3 total"));
        QCOMPARE(s.model->filteredLine(), QStringLiteral("filtered \u00B7 ") + QString::number(found.size()));
        // The singular is for exactly one match; none gives "0 entries".
        QCOMPARE(s.model->footerText(),
            QString::number(found.size())
                + (found.size() == 1 ? QStringLiteral(" entry") : QStringLiteral(" entries")));
        // Holds for the queries without a match too: Clear All depends on what is stored, not on
        // what the search leaves visible.
        QVERIFY(s.model->clearEnabled());
        QCOMPARE(s.model->hasDisplayed(), !found.isEmpty());
    }

    void anEmptyHistory()
    {
        Screen s;
        s.open();
        QCOMPARE(s.model->totalLine(), QStringLiteral("0 total"));
        QCOMPARE(s.model->filteredLine(), QStringLiteral("filtered \u00B7 0"));
        QCOMPARE(s.model->footerText(), QStringLiteral("0 entries"));
        QVERIFY(!s.model->clearEnabled());
        QVERIFY(!s.model->hasDisplayed());
        QVERIFY(s.model->listEmpty());
    }

    // A search hiding the selection shows its first match and highlights nothing;
    // clearing it brings the selection back.
    void theShownAndTheHighlightedEntry()
    {
        Screen s;
        s.store.add(QStringLiteral("C apple"), std::nullopt, 30);
        s.store.add(QStringLiteral("B pear"), std::nullopt, 20);
        s.store.add(QStringLiteral("A apple"), std::nullopt, 10);
        s.open();
        // Before any row is chosen, the newest entry is both shown and highlighted.
        QCOMPARE(s.displayedText(), QStringLiteral("A apple"));
        QCOMPARE(s.highlightedText(), QStringLiteral("A apple"));
        // The rows are A, B, C from the newest down, so row 1 is "B pear".
        s.model->selectRow(1);
        QCOMPARE(s.displayedText(), QStringLiteral("B pear"));
        s.model->setQuery(QStringLiteral("apple"));
        QCOMPARE(s.displayedText(), QStringLiteral("A apple"));
        // "B pear" is still the selection but has no row under "apple". Highlighting the first
        // match instead would suggest that the selection had moved, and clearing the query could
        // not bring B back.
        QCOMPARE(s.highlightedText(), QStringLiteral("-"));
        s.model->setQuery(QString());
        QCOMPARE(s.displayedText(), QStringLiteral("B pear"));
        QCOMPARE(s.highlightedText(), QStringLiteral("B pear"));
    }

    // A new dictation inserts a row; only a query resets. With a selection it does
    // not move what is shown; with none it becomes the shown entry.
    void aNewDictationInsertsARow()
    {
        Screen s;
        s.store.add(QStringLiteral("older"), std::nullopt, 60);
        s.store.add(QStringLiteral("old"), std::nullopt, 30);
        s.open();
        // The spies are attached after open(), so they count what the new dictation causes and not
        // the first load.
        QSignalSpy inserted(s.model->rows(), &QAbstractItemModel::rowsInserted);
        QSignalSpy reset(s.model->rows(), &QAbstractItemModel::modelReset);
        QSignalSpy displayed(s.model.get(), &HistoryScreenModel::displayedChanged);
        s.store.add(QStringLiteral("new"));
        QCOMPARE(inserted.size(), 1);
        // Argument 1 of rowsInserted is the first inserted row; 0 means that the new entry went in
        // on top.
        QCOMPARE(inserted.first().at(1).toInt(), 0);
        QVERIFY(reset.isEmpty());
        QCOMPARE(s.displayedText(), QStringLiteral("old"));
        QVERIFY(displayed.isEmpty());
        // The ages come from store.now: the new entry is 0 seconds old, and "older", now at row 2,
        // is 60 seconds old and reads as "1m ago".
        QCOMPARE(s.model->rows()->data(s.model->rows()->index(0), HistoryRowsModel::relativeTimeRole).toString(),
            QStringLiteral("0s ago"));
        QCOMPARE(s.model->rows()->data(s.model->rows()->index(2), HistoryRowsModel::relativeTimeRole).toString(),
            QStringLiteral("1m ago"));

        // Deleting the shown entry: nothing is selected, the first row is followed.
        s.model->detail()->deleteEntry();
        // The deletion drops the selection at once, so the screen falls back to the first row,
        // "new", although the row of "old" may remain until the store has finished. That is why
        // the list is compared with a retry further down.
        QCOMPARE(s.displayedText(), QStringLiteral("new"));
        s.showPane();
        // The extra parentheses keep the macro from splitting the braced list at its comma.
        QTRY_COMPARE(s.shownTexts(), (QStringList { QStringLiteral("new"), QStringLiteral("older") }));
        s.store.add(QStringLiteral("newest"));
        QCOMPARE(s.displayedText(), QStringLiteral("newest"));
        QCOMPARE(s.highlightedText(), QStringLiteral("newest"));

        s.model->setQuery(QStringLiteral("new"));
        // One reset in the whole test, caused by the query; the two insertions and the deletion
        // before it went through without one.
        QCOMPARE(reset.size(), 1);
    }

    // The ages read again while the rows are shown ("56s ago" becomes "1m ago"); a
    // script's window class is shown whole, not as the "py" of a domain.
    void agesAdvanceAndWindowClassesKeepTheirName()
    {
        Screen s;
        s.store.add(QStringLiteral("from a script"), QStringLiteral("Gtk_field.py"), 56);
        s.open();
        HistoryRowsModel& rows = *s.model->rows();
        QCOMPARE(rows.data(rows.index(0), HistoryRowsModel::appNameRole).toString(), QStringLiteral("Gtk_field.py"));
        QCOMPARE(rows.data(rows.index(0), HistoryRowsModel::relativeTimeRole).toString(), QStringLiteral("56s ago"));
        // At 56 seconds the label next changes at 57, so the wait is 1000 ms. The figure is exact
        // because store.now stands still until the test moves it.
        QCOMPARE(rows.nextAgeChange(), std::optional(std::chrono::milliseconds(1000)));
        QSignalSpy changed(&rows, &QAbstractItemModel::dataChanged);
        // The rows' timer runs in real time but the age is read from store.now. Moving the clock
        // before the wait makes the entry 61 seconds old when the timer fires, so the label goes
        // straight to "1m ago".
        s.store.now = s.store.now.addSecs(5);
        QVERIFY(changed.wait());
        // Argument 2 of dataChanged lists the changed roles; naming just the age spares a view
        // from reading the rest of the row again.
        QCOMPARE(changed.last().at(2).value<QList<int>>(), QList<int> { HistoryRowsModel::relativeTimeRole });
        QCOMPARE(rows.data(rows.index(0), HistoryRowsModel::relativeTimeRole).toString(), QStringLiteral("1m ago"));
        // From 61 seconds the next change is at 120, which leaves 59 seconds.
        QCOMPARE(rows.nextAgeChange(), std::optional(std::chrono::milliseconds(59000)));
    }

    // Deleting the first entry while it is shown: it stays shown until the store has
    // deleted it, then the next one is shown and highlighted.
    void deletingTheFirstEntry()
    {
        Screen s;
        s.store.add(QStringLiteral("second"), std::nullopt, 30);
        s.store.add(QStringLiteral("first"), std::nullopt, 10);
        s.open();
        QSignalSpy displayed(s.model.get(), &HistoryScreenModel::displayedChanged);
        s.model->detail()->deleteEntry();
        // The selection is gone, but the first row, which the screen now follows, is still the
        // entry being deleted. When an entry further down is deleted, the shown entry changes at
        // once instead.
        QCOMPARE(s.displayedText(), QStringLiteral("first"));
        QVERIFY(displayed.wait());
        QCOMPARE(s.displayedText(), QStringLiteral("second"));
        QCOMPARE(s.highlightedText(), QStringLiteral("second"));
    }

    // One press, no question; afterwards nothing is selected.
    void clearAllEmptiesEverything()
    {
        Screen s;
        // The ages run from 300 seconds down to 1, so no two entries share a time and "entry 299"
        // is the newest.
        for (int i = 0; i < 300; ++i)
            s.store.add(QStringLiteral("entry %1").arg(i), std::nullopt, 300 - i);
        s.open();
        // The query hides all 300 rows, which shows that Clear All works on the whole history and
        // not on the filtered rows.
        s.model->setQuery(QStringLiteral("nothing matches"));
        QVERIFY(s.model->clearEnabled());
        s.model->clearAll();
        QTRY_VERIFY(!s.model->clearEnabled());
        // Without this the empty list could be the work of the query and would prove nothing about
        // the store.
        s.model->setQuery(QString());
        QVERIFY(s.model->filtered().isEmpty());
        QVERIFY(!s.model->selectedID());
        QVERIFY(!s.model->hasDisplayed());
    }

    // Clear All and Delete Entry take one click and offer Undo on a notice: Undo puts
    // the entries back, the notice's going (its time, another notice) makes the delete
    // final in the file.
    void deletesOfferUndo_data()
    {
        QTest::addColumn<QString>("act");
        QTest::addColumn<QString>("end");
        QTest::addColumn<QString>("notice");
        QTest::addColumn<QStringList>("left");
        const QStringList all { "c", "b", "a" };
        QTest::newRow("Clear All, undone") << "clear"
                                           << "undo"
                                           << "3 entries deleted" << all;
        QTest::newRow("Clear All, the notice's time ran out") << "clear"
                                                              << "elapse"
                                                              << "3 entries deleted" << QStringList {};
        QTest::newRow("Clear All, another notice took its place") << "clear"
                                                                  << "replace"
                                                                  << "3 entries deleted" << QStringList {};
        QTest::newRow("Delete Entry, undone") << "delete b"
                                              << "undo"
                                              << "1 entry deleted" << all;
        QTest::newRow("Delete Entry, the notice's time ran out") << "delete b"
                                                                 << "elapse"
                                                                 << "1 entry deleted" << QStringList { "c", "a" };
        // The notice for c replaces the one for b, which makes the deletion of b final; Undo then
        // brings back c alone. The title counts the last deletion, not both.
        QTest::newRow("Delete Entry twice, the second undone") << "delete b, delete c"
                                                               << "undo"
                                                               << "1 entry deleted" << QStringList { "c", "a" };
    }
    void deletesOfferUndo()
    {
        QFETCH(QString, act);
        QFETCH(QString, end);
        QFETCH(QString, notice);
        QFETCH(QStringList, left);
        Screen s;
        QHash<QString, QUuid> ids;
        ids.insert(QStringLiteral("a"), s.store.add(QStringLiteral("a"), std::nullopt, 30));
        ids.insert(QStringLiteral("b"), s.store.add(QStringLiteral("b"), std::nullopt, 20));
        ids.insert(QStringLiteral("c"), s.store.add(QStringLiteral("c"), std::nullopt, 10));
        s.open();
        // A step is "clear" or "delete" with a key; mid(7) cuts off "delete " and leaves the key,
        // so "delete b" looks up "b".
        for (const QString& step : act.split(QStringLiteral(", "))) {
            const qsizetype before = s.model->filtered().size();
            if (step == u"clear")
                s.model->clearAll();
            else
                s.model->deleteEntry(ids.value(step.mid(7)));
            // The rows go asynchronously. Waiting for the list to shrink keeps the second deletion
            // from starting before the first has been applied.
            QTRY_VERIFY(s.model->filtered().size() < before);
        }
        QVERIFY(s.notices.offersUndo());
        QCOMPARE(s.notices.notification()->title, notice);
        QCOMPARE(s.notices.notification()->style, AppNotification::Style::information);
        // The three ways a notice can end: its Undo is taken by id, its time runs out, or another
        // notice is shown in its place.
        if (end == u"undo")
            QVERIFY(s.notices.takeUndo(s.notices.notification()->id));
        else if (end == u"elapse")
            emit s.noticeTime.elapse();
        else
            s.notices.show(AppNotification(QStringLiteral("Copied"), std::nullopt, AppNotification::Style::success));
        QTRY_COMPARE(s.shownTexts(), left);
        // The list alone does not tell a pending deletion from a final one, so each entry is also
        // looked up in the file, with a retry because the final deletion may land later.
        for (auto it = ids.cbegin(); it != ids.cend(); ++it)
            QTRY_COMPARE(s.store.storedText(it.value()).has_value(), left.contains(it.key()));
        // However the notice ended, nothing may be left waiting: neither entries still to be
        // deleted nor an Undo that could act later.
        QCOMPARE(s.history().pendingDelete(), 0u);
        // As the next start reads the file.
        s.history().switchTo(QStringLiteral("u-1"));
        QCOMPARE(s.shownTexts(), left);
    }

    void theDeleteNoticeText_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("text");
        QTest::newRow("one") << 1 << "1 entry deleted";
        QTest::newRow("two") << 2 << "2 entries deleted";
        QTest::newRow("eight") << 8 << "8 entries deleted";
        QTest::newRow("three hundred") << 300 << "300 entries deleted";
    }
    void theDeleteNoticeText()
    {
        QFETCH(int, count);
        QFETCH(QString, text);
        // The text is built from the count alone, so no store or model is needed here.
        QCOMPARE(HistoryScreenModel::deletedNotice(count), text);
    }

    // Find while in front; Save only while the shown edit can be saved.
    void theBorrowedCommands()
    {
        Screen s;
        s.store.add(QStringLiteral("hello world"));
        s.open();
        // Opening the model is not enough to take the window's commands; it borrows them in
        // setActive(true).
        QVERIFY(!s.commands.findEnabled());
        s.model->setActive(true);
        QCOMPARE(s.commands.findTitle(), QStringLiteral("Find in History"));
        QSignalSpy focus(s.model.get(), &HistoryScreenModel::focusSearchRequested);
        s.commands.performFind();
        QCOMPARE(focus.size(), 1);

        HistoryEditModel* edit = s.model->detail()->editModel();
        s.model->detail()->beginEditing();
        // A draft equal to the stored text is nothing to save, and trailing spaces do not make it
        // different. A change in the case of one letter does.
        QVERIFY(!s.commands.saveItemEnabled());
        edit->setDraft(QStringLiteral("hello world  "));
        QVERIFY(!s.commands.saveItemEnabled());
        edit->setDraft(QStringLiteral("hello World"));
        QCOMPARE(s.commands.saveItemTitle(), QStringLiteral("Save Transcription"));
        // Leaving the front gives both commands back while the edit stays open with its draft.
        // Otherwise a Save pressed on another screen would write this entry.
        s.model->setActive(false);
        QVERIFY(!s.commands.saveItemEnabled());
        QVERIFY(!s.commands.findEnabled());
        s.model->setActive(true);
        s.commands.performSaveItem();
        // The save is asynchronous, so the shown text is waited for before the file is read.
        QTRY_COMPARE(s.displayedText(), QStringLiteral("hello World"));
        QCOMPARE(s.store.storedText(s.model->displayed()->id), std::optional(QStringLiteral("hello World")));
        QVERIFY(!s.commands.saveItemEnabled());
    }

    // Edit pins the selection, so a new dictation cannot take the edited pane.
    void editingPinsTheSelection()
    {
        Screen s;
        s.store.add(QStringLiteral("first"), std::nullopt, 20);
        const QUuid second = s.store.add(QStringLiteral("second"), std::nullopt, 10);
        s.open();
        // Deleting the selected entry leaves no selection, the state in which a new dictation
        // would take over the pane.
        s.model->deleteEntry(second);
        QVERIFY(!s.model->selectedID());
        QTRY_COMPARE(s.displayedText(), QStringLiteral("first"));
        // The pane still belongs to the deleted entry; without a new one, the edit would begin on
        // the wrong detail model.
        s.showPane();
        s.model->detail()->beginEditing();
        QVERIFY(s.model->selectedID());
        // With no selection "newer" would now be shown, as a new first row is followed; the
        // selection made by beginEditing() holds "first" in place.
        s.store.add(QStringLiteral("newer"));
        QCOMPARE(s.displayedText(), QStringLiteral("first"));
        QVERIFY(s.model->detail()->editModel()->isEditing());
    }

    // A save refused after its pane was replaced: the entry's next pane opens on the
    // draft with the error, and saves once the store takes writes again.
    void aSaveRefusedAfterItsPaneWent()
    {
        Screen s;
        const QUuid b = s.store.add(QStringLiteral("bee"), std::nullopt, 20);
        s.store.add(QStringLiteral("ant"), std::nullopt, 10);
        s.open();
        QVERIFY(s.store.refuseWrites());
        s.model->detail()->beginEditing();
        HistoryEditModel* edit = s.model->detail()->editModel();
        edit->setDraft(QStringLiteral("ant, edited"));
        edit->startSave();
        // The save is still under way when startSave() returns, which gives the test time to
        // replace the pane before the refusal arrives.
        QVERIFY(edit->isSaving());
        s.model->select(b.toString());
        s.showPane();
        QCOMPARE(s.displayedText(), QStringLiteral("bee"));
        // The edit model has outlived its pane, or this pointer would dangle. The spy can be
        // attached this late because the event loop has not run since startSave(), so the result
        // has not been delivered yet.
        QSignalSpy finished(edit, &HistoryEditModel::saveFinished);
        QVERIFY(finished.wait());

        s.model->selectRow(0);
        s.showPane();
        HistoryEditModel* reopened = s.model->detail()->editModel();
        // The same object and not a copy: the new pane takes over the edit whose save failed, with
        // its draft and its error.
        QCOMPARE(reopened, edit);
        QVERIFY(reopened->isEditing());
        QCOMPARE(reopened->draft(), QStringLiteral("ant, edited"));
        QCOMPARE(reopened->errorMessage(), std::optional(QStringLiteral("Couldn't save your edit. Try again.")));

        QVERIFY(s.store.allowWrites());
        reopened->startSave();
        QTRY_VERIFY(!reopened->isEditing());
        QCOMPARE(s.store.storedText(s.model->displayed()->id), std::optional(QStringLiteral("ant, edited")));

        // An unsaved draft of a pane that goes is dropped.
        s.model->detail()->beginEditing();
        // No save is started this time, so nothing keeps the edit alive once its pane is replaced,
        // and coming back to the entry opens it without an edit.
        s.model->detail()->editModel()->setDraft(QStringLiteral("dropped"));
        s.model->select(b.toString());
        s.showPane();
        s.model->selectRow(0);
        s.showPane();
        QVERIFY(!s.model->detail()->editModel()->isEditing());
    }

    // The buttons and cells of the pane follow the entry and its recording.
    void theDetailPane()
    {
        Screen s;
        const QUuid blank = s.store.add(
            QStringLiteral("   "), QStringLiteral("org.example.Scribe"), 20, FakeRecordingEncoding::wav());
        s.open();
        // The recording is stored asynchronously and the pane's buttons depend on it, so the test
        // waits for it before reading them.
        QTRY_VERIFY(s.history().audioEntryIDs().contains(blank));
        HistoryDetailModel* d = s.model->detail();
        QVERIFY(d->showTranscribe());
        QCOMPARE(d->transcribeTitle(), QStringLiteral("Transcribe"));
        QVERIFY(!d->showEdit());
        QCOMPARE(d->cardText(), QStringLiteral("No transcription"));
        QVERIFY(!d->cardSelectable());
        const QList<LabelledValue> cells = d->details();
        QCOMPARE(cells.at(0).value, QStringLiteral("Scribble"));
        // The cell shows the readable name and its tooltip keeps the raw identifier.
        QCOMPARE(cells.at(0).tooltip, QStringLiteral("org.example.Scribe"));
        QCOMPARE(cells.at(1).value, QStringLiteral("\u2014"));
        QCOMPARE(cells.at(2).value, QStringLiteral("3"));
        QCOMPARE(cells.at(4).value, QStringLiteral("Yes"));
        QVERIFY(cells.at(4).tooltip.contains(QStringLiteral("this computer")));

        d->transcribe();
        QCOMPARE(d->transcribeTitle(), QStringLiteral("Transcribing…"));
        QVERIFY(!d->editEnabled());
        // A second request while the first is held must be ignored; the single recorded id below
        // proves it.
        d->transcribe();
        QCOMPARE(s.transcribed, QList<QUuid> { blank });
        emit s.transcription.opened();
        // The title returns to "Transcribe" and the button stays useful, because the held task
        // ended without giving the entry a text.
        QTRY_COMPARE(d->transcribeTitle(), QStringLiteral("Transcribe"));

        d->copy();
        // Copy takes the stored text as it is, spaces included, and not the "No transcription"
        // shown on the card.
        QCOMPARE(s.pasteboard.text(), std::optional(QStringLiteral("   ")));
    }

    // Subject and body each encoded whole: "&cc=" adds no recipient, "#" cuts nothing.
    void theReportMail()
    {
        ClipboardEntry entry;
        entry.id = QUuid(QStringLiteral("{0a1b2c3d-0000-4000-8000-00000000abcd}"));
        // Each of these characters has a meaning in a URL: "&" and "=" separate query items, "#"
        // starts the fragment and "%" starts an escape.
        entry.text = QStringLiteral("a&cc=x@evil.test #1+2%\nline2");
        const QUrl url = HistoryDetailModel::reportURL(QStringLiteral("help@example.test"), entry);
        QCOMPARE(url.scheme(), QStringLiteral("mailto"));
        QCOMPARE(url.path(), QStringLiteral("help@example.test"));
        QVERIFY(!url.hasFragment());
        const QUrlQuery query(url);
        // Two items, subject and body: an unescaped "&cc=" would have made a third.
        QCOMPARE(query.queryItems().size(), 2);
        QCOMPARE(query.queryItemValue("subject", QUrl::FullyDecoded), QStringLiteral("Quorvik transcription report"));
        // The id is written in capitals and without braces, and the text comes back unchanged
        // after decoding, line break included.
        QCOMPARE(query.queryItemValue("body", QUrl::FullyDecoded),
            QStringLiteral("Transcription ID: 0A1B2C3D-0000-4000-8000-00000000ABCD\n\nTranscript:\n"
                           "a&cc=x@evil.test #1+2%\nline2\n\n---\nWhat went wrong?"));
        // Without a support address there is no link at all, rather than a mail with no recipient.
        QVERIFY(HistoryDetailModel::reportURL(QString(), entry).isEmpty());
    }
};

QUORVIK_TEST_GUILESS_MAIN(tst_HistoryScreenModel)

} // namespace HistoryScreenModelTests

#include "tst_HistoryScreenModel.moc"
