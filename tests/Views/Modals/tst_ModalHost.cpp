// The window's modal host, its dictionary entry editor and the settings overlay on the
// real main window: the real dictionary service on the test backend, XTest input on an
// X server of the test's own with openbox, and the accessibility tree read over AT-SPI.
// With QUORVIK_SCREENSHOT_DIR set, each state is kept in both themes.
#include "Views/Modals/EditTransformModel.h"
#include "Views/Modals/EditVocabularyTermModel.h"
#include "support/MainWindowFixture.h"
#include "support/PrivateXServer.h"
#include "support/QuickItems.h"
#include "support/QuorvikPluginImport.h"
#include "support/Screenshots.h"
#include "support/TestEntry.h"
#include "support/WindowTestSteps.h"
#include "support/XTestInput.h"

#include <QAccessible>
#include <QGuiApplication>
#include <QJsonArray>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlExpression>
#include <QQmlExtensionPlugin>
#include <QSignalSpy>
#include <QTest>

#include <X11/keysym.h>

#include <functional>

namespace ModalHostTests {

using namespace quorvik;
using namespace quorvik::test;
using Route = NavigationModel::Route;
using Mode = ThemeService::Mode;

namespace {

const QString table = MainWindowFixture::vocabularyTable();

// Whether an AppButton is drawn as the kind of that name (`AppButton.Normal`, ...), read in
// the QML of the file that declares it.
bool drawnAs(QObject* button, const QString& kind)
{
    QQmlExpression same(qmlContext(button), button, QStringLiteral("kind === AppButton.") + kind);
    return same.evaluate().toBool();
}
const QUuid btwID = QUuid::fromString(QStringLiteral("{6f1c2a3b-4d5e-4f60-8a7b-9c0d1e2f3a4b}"));

// Lower-case letters and spaces, one key each.
void type(XTestInput& input, const QString& text)
{
    for (const QChar c : text)
        input.keys({ c == QLatin1Char(' ') ? xcb_keysym_t(XK_space) : xcb_keysym_t(c.unicode()) });
}

QJsonObject row(const QUuid& id, const QString& term, const QJsonValue& replacement)
{
    return QJsonObject { { "id", id.toString(QUuid::WithoutBraces) }, { "term", term }, { "replacement", replacement },
        { "is_favorite", false }, { "created_at", "2026-01-01T00:00:00Z" }, { "source", "manual" } };
}

// The backend's answer to an insert or an update: the sent row back.
ScriptedReply echo(const RecordedRequest& r, const QUuid& id, int status)
{
    const QJsonObject sent = r.json();
    return ScriptedReply::json(
        status, QJsonArray { row(id, sent.value("term").toString(), sent.value("replacement")) });
}

QList<RecordedRequest> sent(const MainWindowFixture& f, const QByteArray& method)
{
    QList<RecordedRequest> out;
    for (const RecordedRequest& r : f.auth.backend.requests())
        if (r.method == method && r.path == table)
            out << r;
    return out;
}

struct Window {
    MainWindowFixture f;
    QQuickWindow* w = nullptr;
    XTestInput input;

    explicit Window(bool dark = false)
    {
        f.theme->setMode(dark ? Mode::dark : Mode::light);
        f.auth.backend.route("GET", table, ScriptedReply::json(200, QJsonArray {}));
    }
    bool open()
    {
        w = f.openActive();
        return w != nullptr;
    }
    MainWindowRoot& root() const { return *f.root(); }
    EditVocabularyTermModel* editor() const
    {
        QQuickItem* modal = f.item(QStringLiteral("modal.vocabularyTerm"));
        return modal ? qobject_cast<EditVocabularyTermModel*>(modal->property("model").value<QObject*>()) : nullptr;
    }
    QString text(const QString& name) const
    {
        QQuickItem* i = f.item(name);
        return i ? i->property("text").toString() : QStringLiteral("<missing %1>").arg(name);
    }
    bool focused(const QString& name) const
    {
        QQuickItem* i = f.item(name);
        return i && i->hasActiveFocus();
    }
    // The editor shown and faded in, its card at full size.
    bool editorSettled() const
    {
        QQuickItem* card = f.item(QStringLiteral("modal.card"));
        QQuickItem* host = f.item(QStringLiteral("modal.host"));
        return editor() && card && host && card->scale() > 0.999 && card->opacity() > 0.99 && host->opacity() == 1;
    }
    bool popoverSettled() const
    {
        QQuickItem* popover = f.item(QStringLiteral("settings.popover"));
        QQuickItem* page = f.item(QStringLiteral("settings.page"));
        QObject* shown = page ? page->property("item").value<QObject*>() : nullptr;
        return popover && popover->opacity() == 1 && (!shown || shown->property("opacity").toReal() == 1);
    }
    // A point of the window's backdrop, left of any card.
    QPoint backdrop() const { return w->mapToGlobal(QPoint(40, w->height() / 2)); }
    void keep(const QString& name, bool dark) const
    {
        QVERIFY(keepScreenshot(w->grabWindow(), name + (dark ? QStringLiteral("-dark") : QStringLiteral("-light"))));
    }
};

bool names(const QStringList& tree, const QString& name)
{
    return std::any_of(tree.begin(), tree.end(), [&](const QString& line) { return line.endsWith('\t' + name); });
}

} // namespace

class tst_ModalHost : public QObject {
    Q_OBJECT
private slots:
    void cleanup() { QuorvikAppDelegate::setHost(nullptr); }

    // A new entry typed as a correction and sent with Ctrl+S: one trimmed insert, and
    // nothing reopens after it was stored.
    void aNewCorrection_data() { themes(); }
    void aNewCorrection()
    {
        QFETCH(bool, dark);
        Window t(dark);
        t.f.auth.backend.route("POST", table, [](const RecordedRequest& r) { return echo(r, btwID, 201); });
        QVERIFY(t.open());
        t.root().nav()->select(Route::dictionary);
        t.root().presentModal(ModalKind::vocabularyTerm(VocabularyTermEdit::newEntry()));
        QTRY_VERIFY(t.editorSettled());
        QVERIFY(t.focused(QStringLiteral("vocabularyTerm.term")));
        QCOMPARE(t.text(QStringLiteral("modal.title")), QStringLiteral("Add to dictionary"));
        QCOMPARE(t.text(QStringLiteral("vocabularyTerm.counter")), QStringLiteral("0 / 80"));
        QQuickItem* save = t.f.item(QStringLiteral("vocabularyTerm.save"));
        QCOMPARE(save->property("title").toString(), QStringLiteral("Add word"));
        QVERIFY(drawnAs(save, QStringLiteral("Normal")));
        QCOMPARE(save->opacity(), 0.45);
        QVERIFY(!t.root().commands()->saveItemEnabled());
        t.keep(QStringLiteral("dictionary-editor-new"), dark);

        type(t.input, QStringLiteral("btw"));
        QTRY_COMPARE(t.text(QStringLiteral("vocabularyTerm.term")), QStringLiteral("btw"));
        // The switch over a term moves the focus to the replacement.
        QVERIFY(t.f.click(t.input, QStringLiteral("vocabularyTerm.switch")));
        QTRY_VERIFY(t.editor()->isCorrection());
        QTRY_VERIFY(t.focused(QStringLiteral("vocabularyTerm.replacement")));
        type(t.input, QStringLiteral(" by the way "));
        QTRY_COMPARE(t.text(QStringLiteral("vocabularyTerm.replacement")), QStringLiteral(" by the way "));
        QCOMPARE(t.text(QStringLiteral("vocabularyTerm.counter")), QStringLiteral("17 / 80"));
        QVERIFY(drawnAs(save, QStringLiteral("Primary")));
        QCOMPARE(t.root().commands()->saveItemTitle(), QStringLiteral("Add Dictionary Entry"));
        t.keep(QStringLiteral("dictionary-editor-correction"), dark);

        t.input.keys({ XK_Control_L, XK_s });
        QTRY_VERIFY(!t.root().modalShown());
        QTRY_COMPARE(t.f.vocabulary->terms().size(), 1);
        const QList<RecordedRequest> inserts = sent(t.f, "POST");
        QCOMPARE(inserts.size(), 1);
        QCOMPARE(inserts.first().json().value("term").toString(), QStringLiteral("btw"));
        QCOMPARE(inserts.first().json().value("replacement").toString(), QStringLiteral("by the way"));
        QVERIFY(!t.root().modalShown());
        QVERIFY(!t.root().commands()->saveItemEnabled());
        QTRY_VERIFY(!t.f.item(QStringLiteral("modal.vocabularyTerm")));
    }

    // Over the limit the button and Ctrl+S do nothing; within it Return sends one
    // update of that entry.
    void anEditOverAndWithinTheLimit_data() { themes(); }
    void anEditOverAndWithinTheLimit()
    {
        QFETCH(bool, dark);
        Window t(dark);
        t.f.auth.backend.route("PATCH", table, [](const RecordedRequest& r) { return echo(r, btwID, 200); });
        QVERIFY(t.open());
        t.root().nav()->select(Route::dictionary);
        t.root().presentModal(
            ModalKind::vocabularyTerm({ btwID, QStringLiteral("btw"), QStringLiteral("by the way") }));
        QTRY_VERIFY(t.editorSettled());
        QCOMPARE(t.text(QStringLiteral("modal.title")), QStringLiteral("Edit entry"));
        QVERIFY(t.editor()->isCorrection());
        QCOMPARE(t.text(QStringLiteral("vocabularyTerm.counter")), QStringLiteral("17 / 80"));

        // "btw", " -> " and 74 characters: 81.
        t.editor()->setReplacement(QString(74, QLatin1Char('w')));
        QCOMPARE(t.text(QStringLiteral("vocabularyTerm.counter")), QStringLiteral("81 / 80"));
        QCOMPARE(t.f.item(QStringLiteral("vocabularyTerm.counter"))->property("color").value<QColor>(),
            Tokens::resolve(Tokens::Color::warn, t.f.theme->mode()));
        QVERIFY(!t.root().commands()->saveItemEnabled());
        t.keep(QStringLiteral("dictionary-editor-over-limit"), dark);
        QVERIFY(t.f.click(t.input, QStringLiteral("vocabularyTerm.save")));
        t.input.keys({ XK_Control_L, XK_s });
        t.input.keys({ XK_Return });
        // Handled in order: once the typed key shows, the three before it were refused.
        QVERIFY(t.focused(QStringLiteral("vocabularyTerm.term")));
        t.input.keys({ XK_x });
        QTRY_COMPARE(t.text(QStringLiteral("vocabularyTerm.term")), QStringLiteral("btwx"));
        QVERIFY(t.root().modalShown());
        QVERIFY(sent(t.f, "PATCH").isEmpty());

        t.editor()->setReplacement(QStringLiteral("by the way"));
        t.input.keys({ XK_Return });
        QTRY_VERIFY(!t.root().modalShown());
        QTRY_COMPARE(sent(t.f, "PATCH").size(), 1);
        const RecordedRequest update = sent(t.f, "PATCH").first();
        QCOMPARE(update.queryValue("id"), QStringLiteral("eq.") + btwID.toString(QUuid::WithoutBraces));
        QCOMPARE(update.json().value("term").toString(), QStringLiteral("btwx"));
        QVERIFY(sent(t.f, "POST").isEmpty());
    }

    // A failed save brings the editor back with the typed texts and the reason.
    void aFailedSave_data() { themes(); }
    void aFailedSave()
    {
        QFETCH(bool, dark);
        Window t(dark);
        t.f.auth.backend.route("POST", table, ScriptedReply::text(500, "upstream down", "text/plain"));
        QVERIFY(t.open());
        t.root().nav()->select(Route::dictionary);
        t.root().presentModal(ModalKind::vocabularyTerm(VocabularyTermEdit::newEntry()));
        QTRY_VERIFY(t.editorSettled());
        type(t.input, QStringLiteral("okapi"));
        QTRY_COMPARE(t.text(QStringLiteral("vocabularyTerm.term")), QStringLiteral("okapi"));
        t.input.keys({ XK_Return });
        QTRY_COMPARE(sent(t.f, "POST").size(), 1);
        QTRY_VERIFY(!t.f.vocabulary->lastErrorText().isEmpty());
        QTRY_VERIFY(t.editorSettled());
        QCOMPARE(t.text(QStringLiteral("vocabularyTerm.term")), QStringLiteral("okapi"));
        QQuickItem* error = t.f.item(QStringLiteral("vocabularyTerm.error"));
        QVERIFY(visibleOnScreen(error));
        QCOMPARE(error->property("text").toString(), t.f.vocabulary->lastErrorText());
        QCOMPARE(error->property("textFormat").toInt(), int(Qt::PlainText));
        QCOMPARE(error->property("color").value<QColor>(), Tokens::resolve(Tokens::Color::err, t.f.theme->mode()));
        QCOMPARE(t.root().activeModal()->id(), QStringLiteral("vocabularyTerm.new"));
        t.keep(QStringLiteral("dictionary-editor-save-failed"), dark);
    }

    // Escape and the backdrop close the editor, a click in its card does not; Escape
    // closes the popover, but not with Ctrl held, under a modal or the walkthrough.
    void escapeAndClicks()
    {
        Window t;
        QVERIFY(t.open());
        MainWindowRoot& root = t.root();
        NavigationModel& nav = *root.nav();
        root.presentModal(ModalKind::vocabularyTerm(VocabularyTermEdit::newEntry()));
        QTRY_VERIFY(t.editorSettled());
        t.input.keys({ XK_Escape });
        QTRY_VERIFY(!root.modalShown());

        root.presentModal(ModalKind::vocabularyTerm(VocabularyTermEdit::newEntry()));
        QTRY_VERIFY(t.editorSettled());
        QVERIFY(t.f.click(t.input, QStringLiteral("modal.title")));
        type(t.input, QStringLiteral("a")); // the card click moved nothing: the term still takes the typing
        QTRY_COMPARE(t.text(QStringLiteral("vocabularyTerm.term")), QStringLiteral("a"));
        QVERIFY(root.modalShown());
        t.input.click(t.backdrop());
        QTRY_VERIFY(!root.modalShown());

        // The popover: the rail's next tab shows each key was handled before it.
        nav.openSettings(Route::general);
        QTRY_VERIFY(t.popoverSettled());
        auto step = [&](Route tab) {
            return clickIn(t.input, t.w, t.f.centre(QStringLiteral("settings.tab.") + NavigationModel::rawValue(tab)))
                && QTest::qWaitFor([&] { return nav.settingsPopoverTab() == tab; }, 5000);
        };
        t.input.keys({ XK_Control_L, XK_Escape });
        QVERIFY(step(Route::microphone));
        QVERIFY(nav.settingsPopoverOpen());
        QVERIFY(clickIn(t.input, t.w, t.f.centre(QStringLiteral("settings.page"))));
        QVERIFY(step(Route::about));
        QVERIFY(nav.settingsPopoverOpen());

        root.presentModal(ModalKind::vocabularyTerm(VocabularyTermEdit::newEntry()));
        QTRY_VERIFY(t.editorSettled());
        t.input.keys({ XK_Escape });
        QTRY_VERIFY(!root.modalShown());
        QTRY_COMPARE(t.f.item(QStringLiteral("modal.host"))->opacity(), 0.0);
        QVERIFY(step(Route::shortcuts));
        QVERIFY(nav.settingsPopoverOpen());

        root.onboarding()->setShown(true);
        t.input.keys({ XK_Escape });
        QVERIFY(step(Route::account));
        QVERIFY(nav.settingsPopoverOpen());
        root.onboarding()->setShown(false);
        t.input.keys({ XK_Escape });
        QTRY_VERIFY(!nav.settingsPopoverOpen());
        QCOMPARE(nav.settingsPopoverTab(), Route::account);

        nav.openSettings(Route::general);
        QTRY_VERIFY(t.popoverSettled());
        t.input.click(t.backdrop());
        QTRY_VERIFY(!nav.settingsPopoverOpen());
    }

    // A modal raised over the popover lies above it; closing it leaves the popover on
    // its tab with the page's Save lent again.
    void aModalOverThePopover()
    {
        Window t;
        QVERIFY(t.open());
        MainWindowRoot& root = t.root();
        NavigationModel& nav = *root.nav();
        nav.openSettings(Route::account);
        QTRY_VERIFY(visibleOnScreen(t.f.item(QStringLiteral("settings.account.firstName"))));
        QVERIFY(t.f.click(t.input, QStringLiteral("settings.account.firstName")));
        QTRY_VERIFY(t.focused(QStringLiteral("settings.account.firstName")));
        type(t.input, QStringLiteral("ada"));
        // Every key typed before the modal comes, so none of them lands in it.
        QTRY_COMPARE(t.text(QStringLiteral("settings.account.firstName")), QStringLiteral("ada"));
        QCOMPARE(root.commands()->saveItemTitle(), QStringLiteral("Save Profile"));

        root.presentModal(ModalKind::vocabularyTerm({ btwID, QStringLiteral("btw"), QString() }));
        QTRY_VERIFY(t.editorSettled());
        QCOMPARE(root.commands()->saveItemTitle(), QStringLiteral("Save Dictionary Entry"));
        // The rail lies under the modal's backdrop: a click there closes the modal and
        // changes no tab.
        QVERIFY(t.f.click(t.input, QStringLiteral("settings.tab.microphone")));
        QTRY_VERIFY(!root.modalShown());
        QVERIFY(nav.settingsPopoverOpen());
        QCOMPARE(nav.settingsPopoverTab(), Route::account);
        QTRY_COMPARE(root.commands()->saveItemTitle(), QStringLiteral("Save Profile"));
        QCOMPARE(t.text(QStringLiteral("settings.account.firstName")), QStringLiteral("ada"));
    }

    // The transform editor as the Transforms screen shows it, in a layer of its own.
    void theTransformEditor_data() { themes(); }
    void theTransformEditor()
    {
        QFETCH(bool, dark);
        Window t(dark);
        QVERIFY(t.open());
        QList<TransformDraft> drafts;
        bool closed = false;
        EditTransformModel model(
            EditTransformModel::Mode::edit,
            { QStringLiteral("Polish"), QStringLiteral("Tidy grammar and flow"),
                QStringLiteral("Fix the grammar and spelling, keep the meaning."), QStringLiteral("star.fill") },
            t.root().environment(), [&](const TransformDraft& draft) { drafts << draft; }, [&] { closed = true; });
        QQmlComponent component(qmlEngine(t.w));
        component.setData("import Quorvik\nEditTransformModal {}", QUrl());
        std::unique_ptr<QQuickItem> editor(qobject_cast<QQuickItem*>(
            component.createWithInitialProperties({ { QStringLiteral("model"), QVariant::fromValue(&model) } })));
        QVERIFY2(editor, qPrintable(component.errorString()));
        editor->setParentItem(t.w->contentItem());
        editor->setZ(100);
        editor->setSize(t.w->contentItem()->size());
        QTRY_VERIFY(t.f.item(QStringLiteral("modal.card"))->scale() > 0.999);
        QCOMPARE(t.text(QStringLiteral("modal.title")), QStringLiteral("Edit transform"));
        QCOMPARE(t.text(QStringLiteral("transform.counter")), QStringLiteral("47 / 2000"));
        // An unknown glyph selects no tile.
        for (const QString& glyph : EditTransformModel::glyphChoices())
            QCOMPARE(t.f.item(QStringLiteral("transform.glyph.") + glyph)->property("color").value<QColor>(),
                Tokens::resolve(Tokens::Color::paper3, t.f.theme->mode()));
        t.keep(QStringLiteral("transform-editor"), dark);

        // Return does nothing here; a tile click picks its glyph.
        QVERIFY(t.f.click(t.input, QStringLiteral("transform.name")));
        QTRY_VERIFY(t.focused(QStringLiteral("transform.name")));
        QVERIFY(keysIn(t.input, t.w, { XK_Return }));
        QVERIFY(t.f.click(t.input, QStringLiteral("transform.glyph.envelope")));
        QTRY_COMPARE(model.glyph(), QStringLiteral("envelope"));
        QVERIFY(drafts.isEmpty());
        QVERIFY(!closed);
        t.input.keys({ XK_Control_L, XK_s });
        QTRY_VERIFY(closed);
        QCOMPARE(drafts.size(), 1);
        QCOMPARE(drafts.first().glyph, QStringLiteral("envelope"));

        // Escape closes it, as every modal, and hands nothing over.
        closed = false;
        QVERIFY(keysIn(t.input, t.w, { XK_Escape }));
        QTRY_VERIFY(closed);
        QCOMPARE(drafts.size(), 1);
    }

    // Each tab of the popover, its close control, and a workspace tab's empty page.
    void thePopoverTabs_data() { themes(); }
    void thePopoverTabs()
    {
        QFETCH(bool, dark);
        Window t(dark);
        QVERIFY(t.open());
        NavigationModel& nav = *t.root().nav();
        nav.openSettings(Route::general);
        QTRY_VERIFY(t.popoverSettled());
        // The pointer off the rail and the close control, whose tooltips would show.
        t.input.move(t.backdrop());
        QTRY_VERIFY(!t.f.item(QStringLiteral("settings.close"))->property("hovered").toBool());
        QCOMPARE(t.f.item(QStringLiteral("settings.card"))->size(), QSizeF(740, 560));
        for (const Route tab :
            { Route::shortcuts, Route::microphone, Route::general, Route::onboarding, Route::about, Route::account }) {
            const QString name = NavigationModel::rawValue(tab);
            // Pressed as assistive technology does: no pointer hovers, so no tooltip shows.
            QAccessibleInterface* item
                = QAccessible::queryAccessibleInterface(t.f.item(QStringLiteral("settings.tab.") + name));
            QVERIFY(item && item->actionInterface());
            item->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
            QTRY_COMPARE(nav.settingsPopoverTab(), tab);
            QTRY_VERIFY(t.popoverSettled());
            QCOMPARE(t.f.item(QStringLiteral("settings.tab.") + name)->property("color").value<QColor>(),
                Tokens::resolve(Tokens::Color::accentSoft, t.f.theme->mode()));
            t.keep(QStringLiteral("settings-popover-") + name, dark);
        }
        // A workspace tab: no page, no active item, the same frame.
        nav.setSettingsPopoverTab(Route::home);
        QTRY_VERIFY(!t.f.item(QStringLiteral("settings.page"))->property("item").value<QObject*>());
        for (const char* name : { "shortcuts", "microphone", "general", "onboarding", "about", "account" })
            QCOMPARE(t.f.item(QStringLiteral("settings.tab.") + QLatin1String(name))
                         ->property("color")
                         .value<QColor>()
                         .alpha(),
                0);
        QCOMPARE(t.f.item(QStringLiteral("settings.card"))->size(), QSizeF(740, 560));

        nav.setSettingsPopoverTab(Route::about);
        QQuickItem* close = t.f.item(QStringLiteral("settings.close"));
        QCOMPARE(close->property("tooltip").toString(), QStringLiteral("Close (Esc)"));
        QCOMPARE(close->size(), QSizeF(20, 20));
        QVERIFY(t.f.click(t.input, QStringLiteral("settings.close")));
        QTRY_VERIFY(!nav.settingsPopoverOpen());
        QCOMPARE(nav.settingsPopoverTab(), Route::about);
    }

    // What assistive technology reads: the rail's labels while the popover is open,
    // nothing of its page once closed; the editor's title, buttons and counter.
    void readOverAtSpi()
    {
        Window t;
        QVERIFY(t.open());
        NavigationModel& nav = *t.root().nav();
        nav.openSettings(Route::about);
        QTRY_VERIFY(t.popoverSettled());
        const QStringList rail { "Shortcuts", "Microphone", "General", "Onboarding", "About", "Account" };
        const QString pageNote = QStringLiteral("Made by Quorvik");
        QStringList tree = ownAtSpiTree(QStringLiteral(QUORVIK_ATSPI_TREE), [&](const QStringList& lines) {
            return names(lines, pageNote) && std::all_of(rail.begin(), rail.end(), [&](const QString& l) {
                return lines.contains("page tab\t" + l);
            });
        });
        for (const QString& label : rail)
            QVERIFY2(tree.contains(QStringLiteral("page tab\t") + label), qPrintable(label));
        QVERIFY(names(tree, pageNote));

        nav.setSettingsPopoverOpen(false);
        QTRY_VERIFY(!t.f.item(QStringLiteral("settings.page"))->property("item").value<QObject*>());
        t.root().presentModal(ModalKind::vocabularyTerm(VocabularyTermEdit::newEntry()));
        QTRY_VERIFY(t.editorSettled());
        const QStringList editor { "Add to dictionary", "Cancel", "Add word", "0 / 80", "Correct a misspelling" };
        tree = ownAtSpiTree(QStringLiteral(QUORVIK_ATSPI_TREE), [&](const QStringList& lines) {
            return !names(lines, pageNote)
                && std::all_of(editor.begin(), editor.end(), [&](const QString& n) { return names(lines, n); });
        });
        for (const QString& name : editor)
            QVERIFY2(names(tree, name), qPrintable(name));
        QVERIFY(!names(tree, pageNote));
    }
};

QUORVIK_TEST_CUSTOM_MAIN(tst_ModalHost, runOnOwnDesktop<tst_ModalHost>)

} // namespace ModalHostTests

#include "tst_ModalHost.moc"
