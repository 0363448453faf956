// The Dictionary screen's model: its rules as tables, and its actions over the real
// dictionary service on the test backend with a temporary settings file.
#include "Config/SettingsKeys.h"
#include "Config/UserDefaults.h"
#include "Views/Screens/Dictionary/DictionaryChipFlow.h"
#include "Views/Screens/Dictionary/DictionaryEmptyState.h"
#include "Views/Screens/Dictionary/DictionaryExplainer.h"
#include "Views/Screens/Dictionary/DictionaryScreenModel.h"
#include "Views/Window/AppCommands.h"
#include "Vocabulary/VocabularyService.h"
#include "support/FakeTokenSource.h"
#include "support/TestBackend.h"
#include "support/TestEntry.h"

#include <QCoro/QCoroTask>
#include <QJsonArray>
#include <QSignalSpy>
#include <QTest>

namespace DictionaryScreenModelTests {

using namespace quorvik;
using namespace quorvik::test;
using Empty = DictionaryScreenModel::EmptyState;
using Footer = DictionaryScreenModel::FooterStatus;
using Kind = DictionaryEmptyState::Kind;

namespace {

// The service is built on this path and the tests script and count requests by it, so all three
// must use the same string.
const QString table = QStringLiteral("/rest/v1/vocabulary_terms");

// Each call draws a new random id, so a test that later addresses a term has to keep the returned
// value. The creation time is fixed to the same instant that rowJson writes.
VocabularyTerm term(const QString& text, std::optional<QString> replacement = std::nullopt, bool favorite = false,
    VocabularyTermSource source = VocabularyTermSource::manual)
{
    return VocabularyTerm { QUuid::createUuid(), text, std::move(replacement), favorite,
        QDateTime(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC), source };
}

// Cuts a list down to its texts in order, because the random ids would make a comparison of whole
// terms useless.
QStringList texts(const QList<VocabularyTerm>& list)
{
    QStringList out;
    for (const VocabularyTerm& t : list)
        out << t.term;
    return out;
}

// Builds the row the backend answers with. A term without a replacement sends JSON null, and
// created_at is a constant that agrees with t only because term() uses the same date.
QJsonObject rowJson(const VocabularyTerm& t)
{
    return QJsonObject { { "id", t.id.toString(QUuid::WithoutBraces) }, { "term", t.term },
        { "replacement", t.replacement ? QJsonValue(*t.replacement) : QJsonValue() }, { "is_favorite", t.isFavorite },
        { "created_at", "2026-01-01T00:00:00Z" },
        { "source", t.source == VocabularyTermSource::learned ? "learned" : "manual" } };
}

// The braceless form has to match the ids in rowJson, since the model's methods and the DELETE
// filter are given ids as this text.
QString idText(const VocabularyTerm& t)
{
    return t.id.toString(QUuid::WithoutBraces);
}

// A screen over the real service, loaded with `list` from the test backend.
struct Screen {
    // Members are built from top to bottom and destroyed in reverse. The service needs the
    // backend, the HTTP client, the tokens and the settings in its initializer, so they stand
    // above it, and the model, which uses the service, stands last and goes first.
    TestBackend backend;
    BackendHTTP http;
    FakeTokenSource tokens;
    std::unique_ptr<UserDefaults> defaults = UserDefaults::makeTemporary();
    VocabularyService service { tokens, backend.url(table), http, *defaults, QStringLiteral("anon-key") };
    AppCommands commands;
    // Collects each modal request in order, so a test can check both what was opened and that
    // nothing was.
    QList<std::optional<ModalKind>> modals;
    std::unique_ptr<DictionaryScreenModel> model;

    // Leaves a loaded screen behind: the GET reply is scripted first, then the load runs to its
    // end, and only then is the model built, so a test starts with its rows present and needs no
    // wait.
    explicit Screen(const QList<VocabularyTerm>& list)
    {
        service.attach(QStringLiteral("aaaaaaaa-0000-4000-8000-000000000001"));
        QJsonArray rows;
        for (const VocabularyTerm& t : list)
            rows << rowJson(t);
        backend.route("GET", table, ScriptedReply::json(200, rows));
        // Blocks on the load while events are processed. The route above must already be in place,
        // as the request goes out during this call.
        QCoro::waitFor(service.load());
        // Forgets the load's own request, so what is recorded from here on was caused by the test.
        backend.clearRequests();
        // The callback captures this Screen's address, so the Screen must stay where it is for as
        // long as the model lives.
        WindowEnvironment environment(
            {}, [this](const std::optional<ModalKind>& kind) { modals << kind; }, &commands);
        model = std::make_unique<DictionaryScreenModel>(service, *defaults, environment);
    }
    // Requests still held without an answer are counted too, which lets a test check what was sent
    // before it decides on the reply.
    QList<RecordedRequest> sent(const QByteArray& method) const { return backend.requests(method, table); }
};

} // namespace

// Qt Test pairs a slot with the one of the same name ending in _data and runs it once per row. The
// tables call static rules with plain values; the slots further down build a Screen and drive the
// model over the service.
class tst_DictionaryScreenModel : public QObject {
    Q_OBJECT
private slots:
    // The field appears from eight terms on. Below that, either an earlier Find or text in the
    // query is enough by itself.
    void showsSearch_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("query");
        QTest::addColumn<bool>("requested");
        QTest::addColumn<bool>("shown");
        QTest::newRow("7 terms") << 7 << "" << false << false;
        QTest::newRow("8 terms") << 8 << "" << false << true;
        QTest::newRow("7 terms after Find") << 7 << "" << true << true;
        // The query is judged untrimmed here: two spaces count as text and keep the field,
        // although filtered() treats the same query as empty.
        QTest::newRow("a query of spaces") << 7 << "  " << false << true;
        // Hiding the field here would leave a filter in force with nowhere to clear it.
        QTest::newRow("no terms, a query") << 0 << "x" << false << true;
    }
    void showsSearch()
    {
        QFETCH(int, count);
        QFETCH(QString, query);
        QFETCH(bool, requested);
        QFETCH(bool, shown);
        QCOMPARE(DictionaryScreenModel::showsSearch(count, query, requested), shown);
    }

    // The query loses its outer whitespace and is then looked for, ignoring case, anywhere in the
    // term or its replacement. A query that trims to nothing lists everything.
    void filtered_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("listed");
        QTest::newRow("empty") << "" << QStringList { "Kubernetes", "gRPC", "btw", "okapi", "ws" };
        QTest::newRow("spaces only") << "   " << QStringList { "Kubernetes", "gRPC", "btw", "okapi", "ws" };
        QTest::newRow("start, other case") << "kube" << QStringList { "Kubernetes" };
        QTest::newRow("middle") << "BERN" << QStringList { "Kubernetes" };
        QTest::newRow("end") << "rpc" << QStringList { "gRPC" };
        // The term "btw" does not contain the query, so this row can match only through "by the
        // way".
        QTest::newRow("through the replacement only") << "THE WAY" << QStringList { "btw" };
        QTest::newRow("around spaces ignored") << "  the way \n" << QStringList { "btw" };
        // Whitespace inside the texts is not collapsed, so "theway" does not find "the way".
        QTest::newRow("inner spaces kept") << "theway" << QStringList {};
        // "Kubernetes" has the letter itself, "btw" has it in "by the way", and the other three
        // have it nowhere. The result keeps the order of the input list.
        QTest::newRow("several, in the service's order") << "e" << QStringList { "Kubernetes", "btw" };
        QTest::newRow("none") << "zebra" << QStringList {};
    }
    void filtered()
    {
        QFETCH(QString, query);
        QFETCH(QStringList, listed);
        // The replacement of "ws" is whitespace alone: the term is still listed for an empty
        // query, but the blank text must not make it match the others.
        const QList<VocabularyTerm> list { term("Kubernetes"), term("gRPC"), term("btw", " by the way "), term("okapi"),
            term("ws", " \n\t ") };
        QCOMPARE(texts(DictionaryScreenModel::filtered(list, query)), listed);
    }

    // Only a count of one takes the singular; zero reads "0 words". This is the overload that
    // takes a number, while the one without arguments counts the listed rows.
    void labels_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("label");
        QTest::newRow("none") << 0 << "0 words";
        QTest::newRow("one") << 1 << "1 word";
        QTest::newRow("two") << 2 << "2 words";
        QTest::newRow("twelve") << 12 << "12 words";
    }
    void labels()
    {
        QFETCH(int, count);
        QFETCH(QString, label);
        QCOMPARE(DictionaryScreenModel::countLabel(count), label);
    }

    // The total is looked at before the listed count: 0 of 0 means there are no terms, 0 of 3
    // means the query hides them all.
    void emptyState_data()
    {
        QTest::addColumn<int>("terms");
        QTest::addColumn<int>("listed");
        QTest::addColumn<Empty>("state");
        QTest::newRow("no terms") << 0 << 0 << Empty::noTerms;
        QTest::newRow("terms, no match") << 3 << 0 << Empty::noMatches;
        QTest::newRow("terms listed") << 3 << 1 << Empty::none;
    }
    void emptyState()
    {
        QFETCH(int, terms);
        QFETCH(int, listed);
        QFETCH(Empty, state);
        QCOMPARE(DictionaryScreenModel::emptyState(terms, listed), state);
    }

    // An error wins over a running load, so a failure stays readable during a retry. The flag in
    // Footer marks an error, and with neither condition there is no status at all rather than an
    // empty text.
    void footer_data()
    {
        QTest::addColumn<std::optional<QString>>("error");
        QTest::addColumn<bool>("loading");
        QTest::addColumn<std::optional<Footer>>("status");
        const QString down = QStringLiteral("Network error: offline");
        QTest::newRow("error while loading") << std::optional(down) << true << std::optional(Footer { down, true });
        QTest::newRow("error") << std::optional(down) << false << std::optional(Footer { down, true });
        QTest::newRow("loading") << std::optional<QString>() << true
                                 << std::optional(Footer { QStringLiteral("syncing\u2026"), false });
        QTest::newRow("neither") << std::optional<QString>() << false << std::optional<Footer>();
    }
    void footer()
    {
        QFETCH(std::optional<QString>, error);
        QFETCH(bool, loading);
        QFETCH(std::optional<Footer>, status);
        QCOMPARE(DictionaryScreenModel::footerStatus(error, loading), status);
    }

    // The learning flag adds a sentence only when there are no terms; for a search without matches
    // it changes nothing.
    void emptyMessages_data()
    {
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<QString>("query");
        QTest::addColumn<bool>("learns");
        QTest::addColumn<QString>("message");
        const QString base = QStringLiteral(
            "Add the names, jargon, and acronyms you dictate often. Quorvik sends them along with every recording, so "
            "they come back spelled the way you write them \u2014 and a word with a replacement gets corrected on the "
            "way through.");
        QTest::newRow("no terms, learning")
            << Kind::noTerms << "" << true << base + " It also learns names and terms when you correct them.";
        QTest::newRow("no terms, not learning") << Kind::noTerms << "" << false << base;
        // Only the ends are trimmed for display: "  big  cat \n" is quoted as "big  cat" with both
        // inner spaces.
        QTest::newRow("no match, trimmed") << Kind::noMatches << "  big  cat \n"
                                           << true << "Nothing matches \u201Cbig  cat\u201D.";
        QTest::newRow("no match, learning ignored")
            << Kind::noMatches << "x" << false << "Nothing matches \u201Cx\u201D.";
    }
    void emptyMessages()
    {
        QFETCH(Kind, kind);
        QFETCH(QString, query);
        QFETCH(bool, learns);
        QFETCH(QString, message);
        QCOMPARE(DictionaryEmptyState::message(kind, query, learns), message);
    }

    // At most six term chips, the first six in the list's order; the label shows the
    // trimmed replacement, the tooltip only the term.
    void chips()
    {
        // Eight terms go in: btw, ws and t0 to t5. The first six become chips, so index 5 holds
        // t3, while t4 and t5 are left out.
        QList<VocabularyTerm> list { term("btw", "  by the way "), term("ws", " \n ") };
        // QString() makes an optional that holds an empty string, not an absent one. The label
        // "t3" below shows that such a replacement adds no arrow either.
        for (int i = 0; i < 6; ++i)
            list << term(QStringLiteral("t%1").arg(i), QString());
        const QList<DictionaryExplainer::Chip> chips = DictionaryExplainer::termChips(list);
        QCOMPARE(chips.size(), 6);
        QCOMPARE(chips.at(0),
            (DictionaryExplainer::Chip { list.at(0).id, "btw \u2192 by the way", "Edit \u201Cbtw\u201D" }));
        // A replacement that trims to nothing counts as none, so the label is the bare term.
        QCOMPARE(chips.at(1), (DictionaryExplainer::Chip { list.at(1).id, "ws", "Edit \u201Cws\u201D" }));
        QCOMPARE(chips.at(5).label, QStringLiteral("t3"));
        QVERIFY(DictionaryExplainer::termChips({}).isEmpty());
    }

    // Chips in a row and the rows themselves stand 6 apart. Without a width everything stays in
    // one row.
    void chipFlow_data()
    {
        QTest::addColumn<QList<QSizeF>>("children");
        QTest::addColumn<std::optional<qreal>>("width");
        QTest::addColumn<QList<QPointF>>("positions");
        QTest::addColumn<QSizeF>("size");
        const QList<QSizeF> three { { 40, 20 }, { 50, 24 }, { 30, 20 } };
        QTest::newRow("nothing") << QList<QSizeF> {} << std::optional<qreal>(100) << QList<QPointF> {} << QSizeF(0, 0);
        // The second chip starts at 40 + 6 = 46 and the third at 46 + 50 + 6 = 102. The row ends
        // at 102 + 30 = 132 and is as high as its tallest chip, 24.
        QTest::newRow("unlimited: one row")
            << three << std::optional<qreal>() << QList<QPointF> { { 0, 0 }, { 46, 0 }, { 102, 0 } } << QSizeF(132, 24);
        // The fit test includes the limit: a row of 132 stays whole in a width of 132, with no gap
        // counted after the last chip.
        QTest::newRow("exactly fits") << three << std::optional<qreal>(132)
                                      << QList<QPointF> { { 0, 0 }, { 46, 0 }, { 102, 0 } } << QSizeF(132, 24);
        // One less than needed moves the third chip down. Its row starts at 24 + 6 = 30, the
        // height is 30 + 20 = 50, and the width is that of the longer row, 46 + 50 = 96.
        QTest::newRow("wraps the third; rows 6 apart under the taller")
            << three << std::optional<qreal>(131) << QList<QPointF> { { 0, 0 }, { 46, 0 }, { 0, 30 } }
            << QSizeF(96, 50);
        // The wide chip takes the row at 20 + 6 = 26 and the next chip goes to 26 + 20 + 6 = 52.
        // The reported width is held to the 100 on offer, not the chip's 200.
        QTest::newRow("a chip wider than the width keeps its own row")
            << QList<QSizeF> { { 30, 20 }, { 200, 20 }, { 30, 20 } } << std::optional<qreal>(100)
            << QList<QPointF> { { 0, 0 }, { 0, 26 }, { 0, 52 } } << QSizeF(100, 72);
    }
    void chipFlow()
    {
        QFETCH(QList<QSizeF>, children);
        QFETCH(std::optional<qreal>, width);
        QFETCH(QList<QPointF>, positions);
        QFETCH(QSizeF, size);
        const DictionaryChipFlow::Layout layout = DictionaryChipFlow {}.layout(children, width);
        QCOMPARE(layout.positions, positions);
        QCOMPARE(layout.size, size);
    }

    // The rows follow the filter; the last one listed is the last.
    void rowsAndIsLast()
    {
        Screen s({ term("alpha"), term("beta", "Alphabet"), term("gamma") });
        DictionaryTermList& rows = *s.model->rows();
        // Asks for the role anew on each call, so the answer belongs to the filter in force at
        // that moment.
        const auto last = [&](int row) { return rows.data(rows.index(row), DictionaryTermList::isLastRole).toBool(); };
        QCOMPARE(rows.rowCount(), 3);
        QVERIFY(!last(0) && !last(1) && last(2));
        QCOMPARE(s.model->countLabel(), QStringLiteral("3 words"));
        // "alpha" is listed by its term and "beta" by its replacement "Alphabet". The last flag
        // moves from row 2 to row 1, since it goes by the filtered rows.
        s.model->setQuery(QStringLiteral("alpha"));
        QCOMPARE(rows.rowCount(), 2);
        QVERIFY(!last(0) && last(1));
        s.model->setQuery(QStringLiteral("gam"));
        QCOMPARE(rows.rowCount(), 1);
        QVERIFY(last(0));
        // The label counts listed rows, one here, although the service still holds three terms.
        QCOMPARE(s.model->countLabel(), QStringLiteral("1 word"));
        s.model->setQuery(QStringLiteral("zz"));
        QCOMPARE(s.model->emptyState(), Empty::noMatches);
        QCOMPARE(s.model->emptyMessage(), QStringLiteral("Nothing matches \u201Czz\u201D."));
        // What this action does depends on the empty state: with terms hidden by a query it clears
        // the query and opens no modal, and without any terms it opens one, as settings() checks.
        s.model->emptyAction();
        QCOMPARE(s.model->query(), QString());
        QCOMPARE(rows.rowCount(), 3);
        QVERIFY(s.modals.isEmpty());
    }

    // The keyterm line counts what is sent: two terms differing in case once.
    void keytermLine()
    {
        // "Okapi" and "okapi" fold into one keyterm and "zebu" is the second, while the count
        // label still counts all three rows.
        Screen s({ term("Okapi"), term("okapi"), term("zebu") });
        QCOMPARE(s.model->keytermLine(), QStringLiteral("2 sent with each recording"));
        QCOMPARE(s.model->countLabel(), QStringLiteral("3 words"));
    }

    // Two quick clicks on one star store one value; once stored, a click stores the
    // opposite.
    void aSecondStarClickWhileTheFirstRuns()
    {
        // Not const, because the scripted answer further down is built from this term with the
        // star set.
        VocabularyTerm okapi = term("okapi");
        Screen s({ okapi });
        // The reply is kept back until answerHeld, so the second click surely falls while the
        // first write is still out.
        s.backend.route("PATCH", table, ScriptedReply::held());
        s.model->toggleFavorite(idText(okapi));
        s.model->toggleFavorite(idText(okapi));
        QTRY_COMPARE(s.backend.heldCount(), 1);
        QCOMPARE(s.sent("PATCH").size(), 1);
        QCOMPARE(s.sent("PATCH").first().json().value("is_favorite"), QJsonValue(true));
        okapi.isFavorite = true;
        // The spy is made before the answer is released, so the signal cannot slip by unseen.
        QSignalSpy listed(s.model.get(), &DictionaryScreenModel::listChanged);
        QVERIFY(s.backend.answerHeld(ScriptedReply::json(200, QJsonArray { rowJson(okapi) })));
        QVERIFY(listed.wait());
        QVERIFY(s.service.terms().first().isFavorite);
        QVERIFY(s.model->rows()->data(s.model->rows()->index(0), DictionaryTermList::isFavoriteRole).toBool());

        // The stored value is now true, so this click must send false. The route still holds its
        // replies, which is why the request is checked as sent and no change of the list is
        // awaited.
        s.model->toggleFavorite(idText(okapi));
        QTRY_COMPARE(s.backend.heldCount(), 1);
        QCOMPARE(s.sent("PATCH").size(), 2);
        QCOMPARE(s.sent("PATCH").last().json().value("is_favorite"), QJsonValue(false));
    }

    // Confirming closes the dialog before the deletion runs; the row goes only when
    // the service republishes, and stays after a failure.
    void deleting()
    {
        const VocabularyTerm okapi = term("okapi");
        const VocabularyTerm zebu = term("zebu");
        Screen s({ okapi, zebu });
        // Being active lends the New command. A pending deletion takes it back and cancelling
        // restores it, which the checks around cancelDelete follow.
        s.model->setActive(true);
        s.model->requestDelete(idText(okapi));
        QVERIFY(s.model->deletePending());
        QCOMPARE(s.model->deleteButtonTitle(), QStringLiteral("Delete \"okapi\""));
        QVERIFY(!s.commands.published(AppCommands::Slot::newItem));
        s.model->cancelDelete();
        QVERIFY(!s.model->deletePending());
        QCOMPARE(s.commands.newItemTitle(), QStringLiteral("New Dictionary Entry"));
        QVERIFY(s.sent("DELETE").isEmpty());

        // Holding the reply opens up the stretch between confirming and the outcome: the dialog is
        // already gone while both rows are still listed.
        s.backend.route("DELETE", table, ScriptedReply::held());
        s.model->requestDelete(idText(okapi));
        s.model->confirmDelete();
        QVERIFY(!s.model->deletePending());
        QTRY_COMPARE(s.backend.heldCount(), 1);
        // The id filter in the query is what limits the deletion to this one row.
        QCOMPARE(s.sent("DELETE").first().queryValue("id"), QStringLiteral("eq.") + idText(okapi));
        QCOMPARE(s.model->rows()->rowCount(), 2);
        // A failed deletion shows through the service's error, which the footer repeats word for
        // word; the row count stays at two.
        QSignalSpy failed(&s.service, &VocabularyService::lastErrorChanged);
        QVERIFY(s.backend.answerHeld(ScriptedReply::text(500, "down")));
        QVERIFY(failed.wait());
        QCOMPARE(s.model->rows()->rowCount(), 2);
        QVERIFY(s.model->footerIsError());
        QCOMPARE(s.model->footerStatus(), s.service.lastErrorText());

        // Replaces the holding route with one that succeeds. The failed attempt left "okapi" in
        // the list, so the same id can be requested again.
        s.backend.route("DELETE", table, ScriptedReply::empty(204));
        s.model->requestDelete(idText(okapi));
        s.model->confirmDelete();
        QTRY_COMPARE(s.model->rows()->rowCount(), 1);
        QCOMPARE(s.model->rows()->data(s.model->rows()->index(0), DictionaryTermList::termRole).toString(),
            QStringLiteral("zebu"));
    }

    // New and Find are lent while the screen is in front; Find shows the field for
    // the rest of the visit and asks for its focus.
    void commands()
    {
        // The padding around the replacement is deliberate: the edit form must open with the
        // trimmed "by the way".
        const VocabularyTerm btw = term("btw", " by the way ");
        Screen s({ btw, term("okapi"), term("zebu") });
        QVERIFY(!s.commands.published(AppCommands::Slot::find));
        s.model->setActive(true);
        QCOMPARE(s.commands.newItemTitle(), QStringLiteral("New Dictionary Entry"));
        QCOMPARE(s.commands.findTitle(), QStringLiteral("Find in Dictionary"));

        // Three terms are below the threshold of eight, so the field can only come from
        // performFind.
        QVERIFY(!s.model->showsSearch());
        QSignalSpy focus(s.model.get(), &DictionaryScreenModel::focusSearchRequested);
        s.commands.performFind();
        QCOMPARE(focus.size(), 1);
        QVERIFY(s.model->showsSearch());
        s.model->setQuery(QStringLiteral("ok"));
        // With an empty query and three terms the rule alone would hide the field again. It stays
        // because the request made by Find is remembered apart from the query.
        s.model->clearQuery();
        QVERIFY(s.model->showsSearch());

        s.commands.performNewItem();
        s.model->edit(idText(btw));
        // Text that is not an id opens nothing, so the three calls here leave two modals.
        s.model->edit(QStringLiteral("not an id"));
        QCOMPARE(s.modals,
            (QList<std::optional<ModalKind>> { ModalKind::vocabularyTerm(VocabularyTermEdit::newEntry()),
                ModalKind::vocabularyTerm({ btw.id, QStringLiteral("btw"), QStringLiteral("by the way") }) }));

        s.model->setActive(false);
        QVERIFY(!s.commands.published(AppCommands::Slot::newItem));
        QVERIFY(!s.commands.published(AppCommands::Slot::find));
    }

    // The explainer and the empty state follow the learning setting as it changes;
    // dismissing stores the flag.
    void settings()
    {
        // No setting has been written yet, and learning counts as on in that state.
        Screen s({});
        QCOMPARE(s.model->emptyState(), Empty::noTerms);
        QVERIFY(s.model->emptyMessage().endsWith(QStringLiteral("when you correct them.")));
        QVERIFY(s.model->explainerLearningText().startsWith(QStringLiteral("Quorvik also learns")));
        QSignalSpy explainer(s.model.get(), &DictionaryScreenModel::explainerChanged);
        // The change must reach the model through the settings store during this call, since the
        // signal is counted without any wait.
        s.defaults->setValue(SettingsKeys::dictionaryLearnFromEdits, false);
        QCOMPARE(explainer.size(), 1);
        QVERIFY(s.model->emptyMessage().endsWith(QStringLiteral("on the way through.")));
        QCOMPARE(s.model->explainerLearningText(),
            QStringLiteral("Learning from your edits is off. Turn it on in Settings \u203A General to add corrected "
                           "names and terms automatically."));

        // A query does not turn this into a search without matches, as there is nothing to search.
        // The action therefore opens a modal instead of clearing the query.
        s.model->setQuery(QStringLiteral("x"));
        QCOMPARE(s.model->emptyState(), Empty::noTerms);
        s.model->emptyAction();
        QCOMPARE(s.modals.size(), 1);

        QVERIFY(s.model->explainerShown());
        s.model->dismissExplainer();
        QVERIFY(!s.model->explainerShown());
        QCOMPARE(s.defaults->boolValue(SettingsKeys::dictionaryExplainerDismissed), std::optional(true));
    }
};

QUORVIK_TEST_MAIN(tst_DictionaryScreenModel)

} // namespace DictionaryScreenModelTests

#include "tst_DictionaryScreenModel.moc"
