// The Dictionary screen on the real main window: the real dictionary service on the
// test backend, XTest input on an X server of the test's own with openbox, and the
// accessibility tree read over AT-SPI. With QUORVIK_SCREENSHOT_DIR set, each state is
// kept in both themes.
#include "Config/SettingsKeys.h"
#include "Views/Modals/EditVocabularyTermModel.h"
#include "Views/Screens/Dictionary/DictionaryChipFlow.h"
#include "Views/Screens/Dictionary/DictionaryScreenModel.h"
#include "support/MainWindowFixture.h"
#include "support/QuickItems.h"
#include "support/QuorvikPluginImport.h"
#include "support/Screenshots.h"
#include "support/TestEntry.h"
#include "support/WindowTestSteps.h"
#include "support/XTestInput.h"

#include <QCoro/QCoroTask>
#include <QJsonArray>
#include <QTest>

#include <X11/keysym.h>

#include <functional>

namespace DictionaryScreenTests {

using namespace quorvik;
using namespace quorvik::test;
using Route = NavigationModel::Route;
using Mode = ThemeService::Mode;

namespace {

// Used both to script replies and to look up requests, so the two name the same endpoint.
const QString table = MainWindowFixture::vocabularyTable();

// An aggregate, so a test writes only what differs from a plain word: { "oak", "white oak" } is a
// word with a replacement, neither a favourite nor learned.
struct Entry {
    QString term;
    // JSON null and an empty string are different inputs; findAndFilter() passes QString() for
    // "zebu" to get the second.
    QJsonValue replacement = QJsonValue::Null;
    bool favorite = false;
    QString source = QStringLiteral("manual");
};

// A version 5 UUID is computed from the name, so equal terms give equal ids. Case counts: "Okapi"
// and "okapi" get two ids and can stand in one list.
QUuid idOf(const QString& term)
{
    // Stable per term, so a test can name the row it expects a request for.
    return QUuid::createUuidV5(QUuid(), term);
}

// Writes an entry in the form the backend answers with. The id goes without braces, the same form
// in which the DELETE filter is later compared.
QJsonObject row(const Entry& e)
{
    return QJsonObject { { "id", idOf(e.term).toString(QUuid::WithoutBraces) }, { "term", e.term },
        { "replacement", e.replacement }, { "is_favorite", e.favorite }, { "created_at", "2026-01-01T00:00:00Z" },
        { "source", e.source } };
}

// Lower-case letters and spaces, one key each.
void type(XTestInput& input, const QString& text)
{
    // For these characters the X11 keysym equals the character code, which is why the code can be
    // sent as it is.
    for (const QChar c : text)
        input.keys({ c == QLatin1Char(' ') ? xcb_keysym_t(XK_space) : xcb_keysym_t(c.unicode()) });
}

// The name is the last, tab-separated part of a line. With the tab in the comparison the whole
// name has to match: "okapi" does not find a line that ends in "white okapi".
bool names(const QStringList& tree, const QString& name)
{
    return std::any_of(tree.begin(), tree.end(), [&](const QString& line) { return line.endsWith('\t' + name); });
}

// The window signed in, its dictionary loaded with `entries`, on the Dictionary route.
struct Window {
    MainWindowFixture f;
    // Borrowed, and null until open() has succeeded. Once the window is closed it must not be used
    // again before the next open().
    QQuickWindow* w = nullptr;
    XTestInput input;

    // The order matters: the reply has to be scripted before load() asks for it. Waiting for the
    // load means that the screen opens on a filled dictionary, and that a later GET can only come
    // from the screen itself.
    explicit Window(const QList<Entry>& entries, bool dark = false)
    {
        f.theme->setMode(dark ? Mode::dark : Mode::light);
        QJsonArray rows;
        for (const Entry& e : entries)
            rows << row(e);
        f.auth.backend.route("GET", table, ScriptedReply::json(200, rows));
        QCoro::waitFor(f.vocabulary->load());
    }
    // May be called again after the window was closed, as emptyAndLearning() does; w then points
    // to the new window, while the fixture and its settings stay the same.
    bool open()
    {
        w = f.openRoute(Route::dictionary, QStringLiteral("screen.dictionary"));
        return w != nullptr;
    }
    MainWindowRoot& root() const { return *f.root(); }
    DictionaryScreenModel* model() const
    {
        return f.screenModel<DictionaryScreenModel>(QStringLiteral("screen.dictionary"));
    }
    // A missing item yields a text that names it instead of a crash, so a polling comparison can
    // start before the item exists and a failed one tells what was absent.
    QString text(const QString& name) const
    {
        QQuickItem* i = f.item(name);
        return i ? i->property("text").toString() : QStringLiteral("<missing %1>").arg(name);
    }
    // The item has to exist already; text() is the one that copes with a missing item.
    QColor color(const QString& name) const { return f.item(name)->property("color").value<QColor>(); }
    // Resolved for the theme in use, so one comparison holds in light and dark.
    QColor token(Tokens::Color c) const { return Tokens::resolve(c, f.theme->mode()); }
    QQuickItem* rowItem(const QString& term) const { return f.item(QStringLiteral("dictionary.row.") + term); }
    // Rows repeat the same item names, "dictionary.row.star" for one, so the search starts at the
    // row and not at the window.
    QQuickItem* inRow(const QString& term, const QString& name) const { return findItem(rowItem(term), name); }
    // The pointer over the row, its actions shown.
    bool hover(const QString& term)
    {
        // A null point means that there is no place to move to. Going on would send the pointer to
        // the corner of the screen and leave the wait below to time out.
        const QPoint at = settledCentre(rowItem(term));
        if (at.isNull())
            return false;
        input.move(at);
        // The row is looked up again on every poll, so one that is rebuilt in the meantime leaves
        // no stale pointer behind.
        return QTest::qWaitFor([&] { return rowItem(term) && rowItem(term)->property("hovering").toBool(); });
    }
    // The pointer off every row, over the header.
    bool unhover(const QString& term)
    {
        const QPoint at = settledCentre(f.item(QStringLiteral("screen.dictionary.title")));
        if (at.isNull())
            return false;
        input.move(at);
        return QTest::qWaitFor([&] { return !rowItem(term)->property("hovering").toBool(); });
    }
    // A click on the item as the user sees it, then its effect.
    bool clickUntil(QQuickItem* item, const std::function<bool()>& done)
    {
        // A click that fails returns at once; otherwise the condition is polled until it holds or
        // the default five seconds have passed.
        return clickItem(input, item) && QTest::qWaitFor(done);
    }
    // The pointer over one of a row's actions, as the action itself sees it.
    bool hoverAction(const QString& term, const QString& action)
    {
        // The row comes first, because its actions are shown only under the pointer and have no
        // place to aim at before that.
        if (!hover(term))
            return false;
        const QPoint at = settledCentre(inRow(term, action));
        if (at.isNull())
            return false;
        input.move(at);
        return QTest::qWaitFor([&] { return inRow(term, action)->property("hovered").toBool(); });
    }
    // The confirm button stands for the whole dialog, so this also turns false when the dialog has
    // faded out or was never built.
    bool dialogShown() const { return visibleOnScreen(f.item(QStringLiteral("dictionary.deleteDialog.confirm"))); }
    QList<RecordedRequest> sent(const QByteArray& method) const { return f.auth.backend.requests(method, table); }
    // Null while no term editor is open, which is what the tests poll for; a modal whose model has
    // another type gives null as well.
    EditVocabularyTermModel* editor() const
    {
        QQuickItem* modal = f.item(QStringLiteral("modal.vocabularyTerm"));
        return modal ? qobject_cast<EditVocabularyTermModel*>(modal->property("model").value<QObject*>()) : nullptr;
    }
    void keep(const QString& state, bool dark) const
    {
        // The name carries state and theme: "dialog" in the dark theme is kept as
        // "dictionary-dialog-dark", so the two runs of a test do not overwrite each other.
        QVERIFY(keepScreenshot(w->grabWindow(),
            QStringLiteral("dictionary-") + state + (dark ? QStringLiteral("-dark") : QStringLiteral("-light"))));
    }
};

} // namespace

class tst_DictionaryScreen : public QObject {
    Q_OBJECT
private slots:
    // The host is set through a static call, so one left in place would carry over into the next
    // test.
    void cleanup() { QuorvikAppDelegate::setHost(nullptr); }

    // The count is of the listed terms; the keyterm line of what is sent, at most 100
    // and case twins once. Showing the screen loads nothing.
    void counts_data()
    {
        QTest::addColumn<QList<Entry>>("entries");
        QTest::addColumn<QString>("count");
        QTest::addColumn<QString>("keyterms");
        QTest::addColumn<bool>("search");
        QList<Entry> many;
        // Padded to three digits, which gives term000 to term119.
        for (int i = 0; i < 120; ++i)
            many << Entry { QStringLiteral("term%1").arg(i, 3, 10, QLatin1Char('0')) };
        // All 120 are listed, but the keyterm line stops at 100. This is also the one row long
        // enough for the search field to show without Find.
        QTest::newRow("120 terms") << many << "120 WORDS"
                                   << "100 sent with each recording" << true;
        // The twins are two listed words but one keyterm, so with "zebu" 3 are counted and 2 are
        // sent.
        QTest::newRow("case twins") << QList<Entry> { { "Okapi" }, { "okapi" }, { "zebu" } } << "3 WORDS"
                                    << "2 sent with each recording" << false;
        QTest::newRow("one") << QList<Entry> { { "okapi" } } << "1 WORD"
                             << "1 sent with each recording" << false;
    }
    void counts()
    {
        QFETCH(QList<Entry>, entries);
        QFETCH(QString, count);
        QFETCH(QString, keyterms);
        QFETCH(bool, search);
        Window t(entries);
        // Taken before the screen opens, so the load made by the constructor is left out of the
        // comparison at the end.
        const qsizetype loads = t.sent("GET").size();
        QVERIFY(t.open());
        // Polled, because the screen may still be settling; once the count is right, the other
        // items are compared directly.
        QTRY_COMPARE(t.text(QStringLiteral("dictionary.count")), count);
        QCOMPARE(t.text(QStringLiteral("dictionary.keyterms")), keyterms);
        QCOMPARE(visibleOnScreen(t.f.item(QStringLiteral("dictionary.search"))), search);
        QVERIFY(!visibleOnScreen(t.f.item(QStringLiteral("dictionary.status"))));
        QCOMPARE(t.sent("GET").size(), loads);
    }

    // Trash asks first; Cancel and Escape delete nothing; the destructive button sends
    // one DELETE of that id, and a failure leaves the row with the error in the footer.
    void deleting_data() { themes(); }
    void deleting()
    {
        QFETCH(bool, dark);
        Window t({ { "okapi" }, { "zebu" } }, dark);
        // Replies are used up in the order they are queued: the first confirmed delete gets the
        // 500, the second the 422 with a long HTML page. The two cancelled attempts must not take
        // any, or the loop below would meet the wrong reply.
        t.f.auth.backend.enqueue("DELETE", table, ScriptedReply::text(500, "upstream down"));
        t.f.auth.backend.enqueue("DELETE", table,
            ScriptedReply::text(
                422, "<html><body><h1>422 Unprocessable</h1>" + QByteArray(4000, 'x') + "</body></html>", "text/html"));
        QVERIFY(t.open());
        QTRY_VERIFY(t.rowItem(QStringLiteral("okapi")));

        QVERIFY(t.hover(QStringLiteral("okapi")));
        QVERIFY(t.clickUntil(t.inRow(QStringLiteral("okapi"), QStringLiteral("dictionary.row.delete")),
            [&] { return t.dialogShown(); }));
        QCOMPARE(t.text(QStringLiteral("dictionary.deleteDialog.title")), QStringLiteral("Delete this word?"));
        QCOMPARE(t.text(QStringLiteral("dictionary.deleteDialog.message")),
            QStringLiteral("Dictation stops sending this word to the transcriber."));
        // The button names the word, so the user can see which row is about to go.
        QCOMPARE(t.f.item(QStringLiteral("dictionary.deleteDialog.confirm"))->property("title").toString(),
            QStringLiteral("Delete \"okapi\""));
        QCOMPARE(t.f.item(QStringLiteral("dictionary.deleteDialog.cancel"))->property("title").toString(),
            QStringLiteral("Cancel"));
        // Find is off while the dialog is up, although the screen behind it offers it.
        QVERIFY(!t.root().commands()->findEnabled());
        // The picture once the dialog has faded in.
        QTRY_COMPARE(t.f.item(QStringLiteral("dictionary.deleteDialog"))->opacity(), 1.0);
        t.keep(QStringLiteral("dialog"), dark);
        // The model forgets the request first and the dialog fades out after that, so its
        // disappearance is polled on its own.
        QVERIFY(t.clickUntil(
            t.f.item(QStringLiteral("dictionary.deleteDialog.cancel")), [&] { return !t.model()->deletePending(); }));
        QTRY_VERIFY(!t.dialogShown());

        QVERIFY(t.hover(QStringLiteral("okapi")));
        QVERIFY(t.clickUntil(t.inRow(QStringLiteral("okapi"), QStringLiteral("dictionary.row.delete")),
            [&] { return t.dialogShown(); }));
        t.input.keys({ XK_Escape });
        QTRY_VERIFY(!t.model()->deletePending());
        // Covers both ways out, Cancel and Escape, and has to stand before the first confirmed
        // delete.
        QVERIFY(t.sent("DELETE").isEmpty());

        // false meets the queued 500 and true the 422.
        for (const bool html : { false, true }) {
            // In the second round an error is already showing, so only a change of the text proves
            // that the new answer has arrived.
            const QString before = t.f.vocabulary->lastErrorText();
            QVERIFY(t.hover(QStringLiteral("okapi")));
            QVERIFY(t.clickUntil(t.inRow(QStringLiteral("okapi"), QStringLiteral("dictionary.row.delete")),
                [&] { return t.dialogShown(); }));
            QVERIFY(t.clickUntil(t.f.item(QStringLiteral("dictionary.deleteDialog.confirm")),
                [&] { return !t.model()->deletePending(); }));
            QTRY_VERIFY(!t.dialogShown());
            // The backend keeps every request, so the count runs on over both rounds: 1, then 2.
            QTRY_COMPARE(t.sent("DELETE").size(), html ? 2 : 1);
            // The id travels as an equality filter in the query, which limits the delete to this
            // one row.
            QCOMPARE(t.sent("DELETE").last().queryValue("id"),
                QStringLiteral("eq.") + idOf(QStringLiteral("okapi")).toString(QUuid::WithoutBraces));
            QTRY_VERIFY(t.f.vocabulary->lastErrorText() != before);
            QTRY_VERIFY(visibleOnScreen(t.f.item(QStringLiteral("dictionary.status"))));
            QTRY_COMPARE(t.text(QStringLiteral("dictionary.status")), t.f.vocabulary->lastErrorText());
            QCOMPARE(t.color(QStringLiteral("dictionary.status")), t.token(Tokens::Color::err));
            // A failed delete takes nothing off the list, so the row and the count of two stay as
            // they were.
            QVERIFY(t.rowItem(QStringLiteral("okapi")));
            QCOMPARE(t.text(QStringLiteral("dictionary.count")), QStringLiteral("2 WORDS"));
            if (!html)
                t.keep(QStringLiteral("error"), dark);
        }
        // What the footer shows now belongs to the HTML reply: it ends in a short reason, and none
        // of the page's markup has come through.
        const QString shown = t.text(QStringLiteral("dictionary.status"));
        QVERIFY2(shown.endsWith(QStringLiteral("bad request")), qPrintable(shown));
        QVERIFY(!shown.contains(QLatin1Char('<')));
        // As plain text a label shows any tags literally; with automatic detection Qt Quick could
        // render an error text as markup.
        QCOMPARE(t.f.item(QStringLiteral("dictionary.status"))->property("textFormat").toInt(), int(Qt::PlainText));
    }

    // Two star clicks in a row send one change; once stored, a click sends the opposite.
    void starClicks()
    {
        Window t({ { "okapi" } });
        t.f.auth.backend.route("PATCH", table, ScriptedReply::held());
        QVERIFY(t.open());
        QTRY_VERIFY(t.rowItem(QStringLiteral("okapi")));
        QVERIFY(t.hoverAction(QStringLiteral("okapi"), QStringLiteral("dictionary.row.star")));
        QQuickItem* star = t.inRow(QStringLiteral("okapi"), QStringLiteral("dictionary.row.star"));
        QCOMPARE(star->property("help").toString(), QStringLiteral("Add to favourites"));
        // The second click comes while the first one's change is still on its way (the
        // answer is held): it is ignored. Each click is one the window has taken in.
        const QPoint at = settledCentre(star);
        QVERIFY(clickIn(t.input, t.w, at));
        // The first change has to be on its way before the second click, otherwise the test would
        // not reach the case it is about.
        QTRY_COMPARE(t.f.auth.backend.heldCount(), 1);
        QVERIFY(clickIn(t.input, t.w, at));
        // The pointer has to leave the row here, as the star is later expected to show without it.
        QVERIFY(t.unhover(QStringLiteral("okapi")));
        QCOMPARE(t.f.auth.backend.heldCount(), 1);
        QCOMPARE(t.sent("PATCH").size(), 1);
        QCOMPARE(t.sent("PATCH").first().json().value("is_favorite"), QJsonValue(true));
        // The favourite flag in this reply is what turns the star; until it arrives the change is
        // only pending.
        QVERIFY(t.f.auth.backend.answerHeld(
            ScriptedReply::json(200, QJsonArray { row({ QStringLiteral("okapi"), QJsonValue::Null, true }) })));
        // A favourite's filled star shows without the pointer.
        QTRY_VERIFY(visibleOnScreen(t.inRow(QStringLiteral("okapi"), QStringLiteral("dictionary.row.star"))));
        // Looked up again, since the row may have been rebuilt when the reply came in.
        star = t.inRow(QStringLiteral("okapi"), QStringLiteral("dictionary.row.star"));
        QCOMPARE(star->property("help").toString(), QStringLiteral("Remove from favourites"));
        // The edit button is hidden, which shows that the pointer really is away and that the star
        // is visible for the favourite's sake alone.
        QVERIFY(!visibleOnScreen(t.inRow(QStringLiteral("okapi"), QStringLiteral("dictionary.row.edit"))));

        QVERIFY(t.hoverAction(QStringLiteral("okapi"), QStringLiteral("dictionary.row.star")));
        // hoverAction() has left the pointer on the star, so pressing and releasing is enough.
        t.input.press();
        t.input.release();
        QTRY_COMPARE(t.sent("PATCH").size(), 2);
        QCOMPARE(t.sent("PATCH").last().json().value("is_favorite"), QJsonValue(false));
    }

    // Find shows the field and focuses it; every keystroke filters; no match offers to
    // clear the search.
    void findAndFilter_data() { themes(); }
    void findAndFilter()
    {
        QFETCH(bool, dark);
        // "oak" has a replacement and "zebu" an empty one, so the filter runs over both kinds.
        Window t({ { "okapi" }, { "oak", "white oak" }, { "zebu", QString() } }, dark);
        QVERIFY(t.open());
        QTRY_VERIFY(t.rowItem(QStringLiteral("zebu")));
        QVERIFY(!visibleOnScreen(t.f.item(QStringLiteral("dictionary.search"))));
        // The shortcut works only once the command is enabled; keys sent earlier would be lost.
        QTRY_VERIFY(t.root().commands()->findEnabled());
        t.input.keys({ XK_Control_L, XK_f });
        QTRY_VERIFY(visibleOnScreen(t.f.item(QStringLiteral("dictionary.search"))));
        QTRY_VERIFY(t.f.item(QStringLiteral("dictionary.search"))->hasActiveFocus());
        // Each step adds one letter, so only the last one is typed. "o" fits okapi and oak, "ok"
        // only okapi, since neither "oak" nor "white oak" contains it, and "okz" fits nothing.
        const QList<std::pair<QString, QString>> steps { { "o", "2 WORDS" }, { "ok", "1 WORD" }, { "okz", "0 WORDS" } };
        for (const auto& [typed, count] : steps) {
            type(t.input, typed.right(1));
            // Waits for the letter to arrive before the next is sent, so every stage of the filter
            // is seen.
            QTRY_COMPARE(t.text(QStringLiteral("dictionary.search")), typed);
            QTRY_COMPARE(t.text(QStringLiteral("dictionary.count")), count);
        }
        QVERIFY(!t.rowItem(QStringLiteral("zebu")));
        QCOMPARE(t.text(QStringLiteral("dictionary.empty.title")), QStringLiteral("No words match that"));
        QCOMPARE(
            t.text(QStringLiteral("dictionary.empty.message")), QStringLiteral("Nothing matches \u201Cokz\u201D."));
        t.keep(QStringLiteral("no-matches"), dark);
        // The button of the empty state clears the search, which brings all three words back.
        QVERIFY(t.clickUntil(t.f.item(QStringLiteral("dictionary.empty.action")),
            [&] { return t.text(QStringLiteral("dictionary.count")) == QStringLiteral("3 WORDS"); }));
        QCOMPARE(t.text(QStringLiteral("dictionary.search")), QString());
        // Once Find ran, the field stays for the visit.
        QVERIFY(visibleOnScreen(t.f.item(QStringLiteral("dictionary.search"))));
    }

    // Add new, then a save answered 500: the editor comes back with the typed term and
    // the reason, and the footer shows it.
    void aFailedAdd()
    {
        Window t({ { "zebu" } });
        t.f.auth.backend.route("POST", table, ScriptedReply::text(500, "upstream down"));
        QVERIFY(t.open());
        QTRY_COMPARE(t.root().commands()->newItemTitle(), QStringLiteral("New Dictionary Entry"));
        QVERIFY(t.clickUntil(t.f.item(QStringLiteral("dictionary.add")), [&] { return t.editor() != nullptr; }));
        QCOMPARE(t.root().activeModal()->id(), QStringLiteral("vocabularyTerm.new"));
        // Key events go to the item with the focus, so typing has to wait until the field has it.
        QTRY_VERIFY(t.f.item(QStringLiteral("vocabularyTerm.term"))->hasActiveFocus());
        type(t.input, QStringLiteral("okapi"));
        QTRY_COMPARE(t.text(QStringLiteral("vocabularyTerm.term")), QStringLiteral("okapi"));
        t.input.keys({ XK_Return });
        QTRY_COMPARE(t.sent("POST").size(), 1);
        // Polled along with its text, because the editor may be gone for a moment between the save
        // and the failed answer.
        QTRY_VERIFY(t.editor());
        QTRY_COMPARE(t.text(QStringLiteral("vocabularyTerm.term")), QStringLiteral("okapi"));
        QCOMPARE(t.text(QStringLiteral("vocabularyTerm.error")), t.f.vocabulary->lastErrorText());
        // The editor is closed first; the error has to outlast it in the footer.
        t.root().closeModal();
        QTRY_COMPARE(t.text(QStringLiteral("dictionary.status")), t.f.vocabulary->lastErrorText());
        QVERIFY(!t.rowItem(QStringLiteral("okapi")));
    }

    // The empty state and the explainer follow the learning setting as it flips; a
    // dismissed explainer stays hidden in a new window.
    void emptyAndLearning_data() { themes(); }
    void emptyAndLearning()
    {
        QFETCH(bool, dark);
        Window t({}, dark);
        QVERIFY(t.open());
        QTRY_COMPARE(
            t.text(QStringLiteral("dictionary.empty.title")), QStringLiteral("Nothing in your dictionary yet"));
        // Nothing has written the learning setting yet, so these are the texts for its default.
        QVERIFY(t.text(QStringLiteral("dictionary.empty.message")).endsWith(QStringLiteral("when you correct them.")));
        QVERIFY(t.text(QStringLiteral("dictionary.explainer.learning")).startsWith(QStringLiteral("Quorvik also")));
        QCOMPARE(t.f.item(QStringLiteral("dictionary.empty.action"))->property("title").toString(),
            QStringLiteral("Add your first word"));
        t.keep(QStringLiteral("empty"), dark);

        // Written straight to the settings while the screen is open, so the texts can change only
        // if the screen follows the setting.
        t.f.defaults->setValue(SettingsKeys::dictionaryLearnFromEdits, false);
        QTRY_VERIFY(t.text(QStringLiteral("dictionary.empty.message")).endsWith(QStringLiteral("on the way through.")));
        QVERIFY(t.text(QStringLiteral("dictionary.explainer.learning")).startsWith(QStringLiteral("Learning from")));

        QVERIFY(t.clickUntil(
            t.f.item(QStringLiteral("dictionary.explainer.close")), [&] { return !t.model()->explainerShown(); }));
        QTRY_VERIFY(!visibleOnScreen(t.f.item(QStringLiteral("dictionary.explainer"))));
        // The dismissal has to be stored and not just held by the model, which goes away with the
        // window.
        QCOMPARE(t.f.defaults->boolValue(SettingsKeys::dictionaryExplainerDismissed), std::optional(true));

        // A QPointer turns null when its object is destroyed, which tells that the old window is
        // gone. Opening again before that could find items of the old one.
        QPointer<MainWindowRoot> first = t.f.root();
        t.w->close();
        QTRY_VERIFY(!first);
        QVERIFY(t.open());
        QTRY_VERIFY(t.f.item(QStringLiteral("dictionary.empty.title")));
        QVERIFY(!visibleOnScreen(t.f.item(QStringLiteral("dictionary.explainer"))));
    }

    // The explainer's chips: the add chip and the first six terms; in a narrow window
    // they wrap as DictionaryChipFlow lays them out. A hovered row shows its actions.
    void chipsAndRows_data() { themes(); }
    void chipsAndRows()
    {
        QFETCH(bool, dark);
        // Seven words, one more than the explainer shows as chips. The spaces around "by the way"
        // are there for the editor check at the end.
        QList<Entry> entries { { "btw", " by the way " }, { "Kubernetes", QJsonValue::Null, true }, { "gRPC" },
            { "k eight s", "k8s" }, { "okapi", QJsonValue::Null, false, QStringLiteral("learned") },
            { "postgres", "PostgreSQL" }, { "zebu" } };
        Window t(entries, dark);
        QVERIFY(t.open());
        QTRY_VERIFY(visibleOnScreen(t.f.item(QStringLiteral("dictionary.chip.add"))));
        QQuickItem* flow = t.f.item(QStringLiteral("dictionary.chips"));
        QCOMPARE(t.model()->chips().size(), 6);
        t.keep(QStringLiteral("explainer"), dark);

        QVERIFY(t.hover(QStringLiteral("okapi")));
        QVERIFY(visibleOnScreen(t.inRow(QStringLiteral("okapi"), QStringLiteral("dictionary.row.edit"))));
        QVERIFY(visibleOnScreen(t.inRow(QStringLiteral("okapi"), QStringLiteral("dictionary.term.learned"))));
        QCOMPARE(t.inRow(QStringLiteral("okapi"), QStringLiteral("dictionary.row.actions"))->width(), 86.0);
        QTRY_VERIFY(visibleOnScreen(t.inRow(QStringLiteral("okapi"), QStringLiteral("dictionary.row.hover"))));
        t.keep(QStringLiteral("hovered-row"), dark);
        QVERIFY(t.unhover(QStringLiteral("okapi")));

        t.w->resize(980, t.w->height());
        // More than twice the height of one chip can only mean that the chips have wrapped.
        QTRY_VERIFY(flow->height() > t.f.item(QStringLiteral("dictionary.chip.add"))->height() * 2);
        QList<QSizeF> sizes;
        QList<QPointF> placed;
        for (QQuickItem* chip : flow->childItems()) {
            // Children that are hidden or have no object name are not chips and would shift the
            // computed layout. The add chip and six terms leave 7.
            if (!chip->isVisible() || chip->objectName().isEmpty())
                continue;
            sizes << QSizeF(chip->implicitWidth(), chip->implicitHeight());
            placed << chip->position();
        }
        QCOMPARE(sizes.size(), 7);
        // The expected positions come from DictionaryChipFlow itself, fed with the chips' implicit
        // sizes and the real width, so no pixel values have to be kept here and fonts may differ
        // between machines.
        QCOMPARE(placed, DictionaryChipFlow {}.layout(sizes, flow->width()).positions);
        t.keep(QStringLiteral("narrow-chips"), dark);

        // A double click anywhere on the row edits it.
        QVERIFY(t.hover(QStringLiteral("btw")));
        QQuickItem* row = t.rowItem(QStringLiteral("btw"));
        // A point 60 % across the row and halfway down, in global coordinates because the pointer
        // is moved on the screen and not within the window.
        const QPoint gap = row->mapToGlobal(QPointF(row->width() * 0.6, row->height() / 2)).toPoint();
        t.input.doubleClick(gap);
        QTRY_VERIFY(t.editor());
        // The editor gets the replacement trimmed: " by the way " has become "by the way". The
        // outer parentheses keep the commas inside the braces from splitting the macro's
        // arguments.
        QCOMPARE(*t.root().activeModal()->vocabularyTermEdit(),
            (VocabularyTermEdit { idOf(QStringLiteral("btw")), QStringLiteral("btw"), QStringLiteral("by the way") }));
    }

    // What assistive technology reads: the rows' terms, the dialog's title and buttons.
    void readOverAtSpi()
    {
        Window t({ { "okapi" }, { "zebu" } });
        QVERIFY(t.open());
        QTRY_VERIFY(t.rowItem(QStringLiteral("zebu")));
        // The condition tells when the tree is complete enough, as the rows may reach it after the
        // window is up. The names are checked again below, so that a failure points at the missing
        // one.
        QStringList tree = ownAtSpiTree(QStringLiteral(QUORVIK_ATSPI_TREE),
            [&](const QStringList& lines) { return names(lines, "okapi") && names(lines, "zebu"); });
        QVERIFY(names(tree, QStringLiteral("okapi")));
        QVERIFY(names(tree, QStringLiteral("zebu")));
        QVERIFY(names(tree, QStringLiteral("2 sent with each recording")));

        // Asked of the model directly, because this test is about what is read out and not about
        // the pointer. The id goes without braces, as in the backend's rows.
        t.model()->requestDelete(idOf(QStringLiteral("zebu")).toString(QUuid::WithoutBraces));
        QTRY_VERIFY(t.dialogShown());
        const QStringList dialog { "Delete this word?", "Delete \"zebu\"", "Cancel" };
        tree = ownAtSpiTree(QStringLiteral(QUORVIK_ATSPI_TREE), [&](const QStringList& lines) {
            return std::all_of(dialog.begin(), dialog.end(), [&](const QString& n) { return names(lines, n); });
        });
        // Checked one by one with the name as the message, so a failure tells which part of the
        // dialog is not exposed.
        for (const QString& name : dialog)
            QVERIFY2(names(tree, name), qPrintable(name));
    }
};

QUORVIK_TEST_CUSTOM_MAIN(tst_DictionaryScreen, runOnOwnDesktop<tst_DictionaryScreen>)

} // namespace DictionaryScreenTests

#include "tst_DictionaryScreen.moc"
