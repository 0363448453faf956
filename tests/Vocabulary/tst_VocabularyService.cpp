// The dictionary service over the test backend, a temporary settings file and a token
// the test controls: attach, load, manual changes, learning and undo, and what happens
// when the account changes while a request is under way.
#include "Config/UserDefaults.h"
#include "Vocabulary/VocabularyLocalStore.h"
#include "Vocabulary/VocabularyService.h"
#include "support/FakeTokenSource.h"
#include "support/LogCapture.h"
#include "support/TestBackend.h"
#include "support/TestEntry.h"

#include <QCoro/QCoroTask>
#include <QJsonArray>
#include <QSignalSpy>
#include <QTest>

namespace VocabularyServiceTests {

using namespace quorvik;
using namespace quorvik::test;

namespace {

// Serves both as the address the service is built with and as the key the backend's replies are
// registered under, so a reply set for this path answers the service's calls.
const QString table = QStringLiteral("/rest/v1/vocabulary_terms");
// Two accounts are needed because cached terms are stored per user; the switching tests check that
// nothing crosses from one to the other.
const QString userA = QStringLiteral("aaaaaaaa-0000-4000-8000-000000000001");
const QString userB = QStringLiteral("bbbbbbbb-0000-4000-8000-000000000002");

// Builds a row the way the backend returns it. The id is written without braces, which is also the
// form the service puts into its "eq." filter, and a term with no replacement carries an explicit
// null.
QJsonObject rowJson(const QUuid& id, const QString& term, bool favorite = false, const QString& source = "manual",
    const QJsonValue& replacement = QJsonValue::Null)
{
    return QJsonObject { { "id", id.toString(QUuid::WithoutBraces) }, { "term", term }, { "replacement", replacement },
        { "is_favorite", favorite }, { "created_at", "2026-01-01T00:00:00Z" }, { "source", source } };
}

// The id is random on each call, so a test that later edits or deletes a term has to keep the
// returned value. The creation time is the same for all of them and therefore can't decide the
// order of a list.
VocabularyTerm cached(const QString& text, VocabularyTermSource source = VocabularyTermSource::manual, bool fav = false)
{
    return VocabularyTerm { QUuid::createUuid(), text, std::nullopt, fav,
        QDateTime(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC), source };
}

// Keeps the order of the terms, so a comparison with an expected list checks the sorting as well
// as the content.
QStringList texts(const QList<VocabularyTerm>& terms)
{
    QStringList out;
    for (const auto& t : terms)
        out << t.term;
    return out;
}

// The backend's answer to an insert: the sent row with a fresh id.
ScriptedReply echoInsert(const RecordedRequest& r)
{
    // A manual add sends no source, hence the fallback to "manual"; learned terms send theirs and
    // get it back. If the request has no replacement, the value is undefined and QJsonObject
    // leaves the key out of the row altogether.
    const QJsonObject sent = r.json();
    return ScriptedReply::json(201,
        QJsonArray { rowJson(QUuid::createUuid(), sent.value("term").toString(), false,
            sent.value("source").toString("manual"), sent.value("replacement")) });
}

// The service comes last because it is built from the members above it. Members are constructed in
// declaration order and destroyed in reverse, so the service is gone before the token source, the
// HTTP layer and the settings.
struct Fixture {
    TestBackend backend;
    BackendHTTP http;
    FakeTokenSource tokens;
    std::unique_ptr<UserDefaults> defaults = UserDefaults::makeTemporary();
    VocabularyService service { tokens, backend.url(table), http, *defaults, QStringLiteral("anon-key") };

    // Reads the keyterms back from the settings rather than from the service, so a test sees what
    // was really stored.
    QStringList snapshot() const { return VocabularyLocalStore::keyterms(*defaults); }
    QStringList cache(const QString& user) const { return texts(VocabularyLocalStore::load(user, *defaults)); }
    // Writes straight to the store, past the service. Call it before attach, which is when the
    // service picks up the user's cached terms.
    void seed(const QString& user, const QList<VocabularyTerm>& terms)
    {
        VocabularyLocalStore::save(terms, user, *defaults);
    }
};

// Runs an event loop until the coroutine has finished, so a test can stay an ordinary function and
// compare the result on the next line.
template <typename T> T wait(QCoro::Task<T> task)
{
    return QCoro::waitFor(std::move(task));
}

enum class Op { add, update, toggle, remove };

} // namespace

// Each test builds its own Fixture, so no terms, settings or recorded requests carry over between
// tests. Qt Test pairs a slot with its table of rows by the "_data" suffix.
class tst_VocabularyService : public QObject {
    Q_OBJECT
private slots:
    // Pins the default locale so that whatever goes through a default QLocale gives the same
    // result on every machine.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    void attachAndDetach()
    {
        Fixture f;
        // Stored out of order on purpose. Favourites come first and each group is alphabetical, so
        // "aardvark" ends up behind "Alpha" and "beta" even though it sorts before both.
        f.seed(userA,
            { cached("aardvark"), cached("beta", VocabularyTermSource::manual, true),
                cached("Alpha", VocabularyTermSource::manual, true) });
        LogCapture log(QStringLiteral("vocabulary"));
        f.service.attach(userA);
        QCOMPARE(texts(f.service.terms()), (QStringList { "Alpha", "beta", "aardvark" }));
        QCOMPARE(f.snapshot(), (QStringList { "Alpha", "beta", "aardvark" }));
        // The log gives the number of terms, not the words themselves.
        QCOMPARE(log.lines(), QStringList { "Vocabulary attached — 3 local term(s)" });
        // Attaching works from the local cache alone; fetching from the backend is a separate call
        // to load or refresh.
        QVERIFY(f.backend.requests().isEmpty());

        // Signing out empties the list and removes the active keyterms, but leaves the user's
        // cache in place. That is why attaching the same user again brings back all three terms.
        f.service.attach(std::nullopt);
        QVERIFY(f.service.terms().isEmpty());
        QVERIFY(!f.defaults->contains("vocabulary.keyterms.active"));
        QCOMPARE(f.cache(userA).size(), 3);
        QCOMPARE(log.lines().last(), QStringLiteral("Vocabulary detached (signed out)"));

        f.service.attach(userA);
        QCOMPARE(f.service.terms().size(), 3);
    }

    void loadReplacesListCacheAndSnapshot()
    {
        Fixture f;
        // This term is missing from the backend's reply, so its disappearance shows that a load
        // replaces the cached list instead of merging into it.
        f.seed(userA, { cached("stale") });
        f.service.attach(userA);
        f.backend.route("GET", table,
            ScriptedReply::json(
                200, QJsonArray { rowJson(QUuid::createUuid(), "zeta"), rowJson(QUuid::createUuid(), "eta", true) }));
        // Created after attach so that the attach message isn't captured and the load message is
        // the only line.
        LogCapture log(QStringLiteral("vocabulary"));
        QSignalSpy loading(&f.service, &VocabularyService::isLoadingChanged);
        wait(f.service.load());
        QCOMPARE(texts(f.service.terms()), (QStringList { "eta", "zeta" }));
        QCOMPARE(f.cache(userA), (QStringList { "eta", "zeta" }));
        QCOMPARE(f.snapshot(), (QStringList { "eta", "zeta" }));
        // One change when loading starts and one when it ends.
        QCOMPARE(loading.size(), 2);
        QVERIFY(!f.service.isLoading());
        QCOMPARE(log.lines(), QStringList { "Loaded 2 vocabulary term(s)" });
    }

    void secondRefreshWins()
    {
        Fixture f;
        f.service.attach(userA);
        // The first reply is held back for 300 ms, so the second refresh begins while the first is
        // still waiting for its answer.
        f.backend.enqueue("GET", table,
            ScriptedReply::json(200, QJsonArray { rowJson(QUuid::createUuid(), "first") })
                .after(std::chrono::milliseconds(300)));
        f.backend.enqueue(
            "GET", table, ScriptedReply::json(200, QJsonArray { rowJson(QUuid::createUuid(), "second") }));
        f.service.refresh();
        // Queued replies are handed out in order. Waiting for the first request makes sure it has
        // taken the slow reply before the second refresh asks for the next one.
        QVERIFY(f.backend.waitForRequests(1));
        f.service.refresh();
        QTRY_COMPARE(texts(f.service.terms()), QStringList { "second" });
        QTRY_VERIFY(!f.service.isLoading());
        // Compared again once loading has ended, to catch an answer to the first refresh that
        // overwrites the newer list.
        QCOMPARE(texts(f.service.terms()), QStringList { "second" });
        // The refresh that was overtaken must not be reported as an error.
        QVERIFY(!f.service.lastError());
    }

    void loadOutlivedByItsUser()
    {
        Fixture f;
        f.service.attach(userA);
        // The handler signs the user out before it answers, so the row arrives when no account is
        // attached. It has to be dropped for the list, the keyterms and the old user's cache
        // alike.
        f.backend.route("GET", table, [&](const RecordedRequest&) {
            f.service.attach(std::nullopt);
            return ScriptedReply::json(200, QJsonArray { rowJson(QUuid::createUuid(), "late") });
        });
        wait(f.service.load());
        QVERIFY(f.service.terms().isEmpty());
        // The loading flag must still be cleared although the result was thrown away.
        QVERIFY(!f.service.isLoading());
        QVERIFY(f.cache(userA).isEmpty());
        QVERIFY(f.snapshot().isEmpty());
    }

    void addTrimsAndSends()
    {
        Fixture f;
        f.service.attach(userA);
        f.backend.route("POST", table, echoInsert);
        LogCapture log(QStringLiteral("vocabulary"));
        // The word is trimmed at both ends and an empty optional means success. A replacement made
        // only of blanks counts as none.
        QCOMPARE(wait(f.service.add(QStringLiteral("  Okapi \n"), QStringLiteral("   "))), std::nullopt);
        // The replacement key is absent here, not null: a new row needs no value to be cleared.
        // The source is left out as well.
        QCOMPARE(f.backend.lastRequest("POST", table).json(),
            (QJsonObject { { "user_id", userA }, { "term", "Okapi" }, { "is_favorite", false } }));
        QCOMPARE(texts(f.service.terms()), QStringList { "Okapi" });
        QCOMPARE(f.cache(userA), QStringList { "Okapi" });
        QCOMPARE(f.snapshot(), QStringList { "Okapi" });
        // Five characters is the length after trimming; "  Okapi \n" has nine.
        QCOMPARE(log.lines(), QStringList { "Added vocabulary term (5 chars)" });
        QVERIFY(!f.service.lastError());
    }

    void refusedBeforeSending()
    {
        // No user is attached yet. The blank word is still reported as blank, so the text is
        // checked before the sign-in; a real word then gets as far as "Not signed in".
        Fixture f;
        // The caller is told what the Dictionary screen shows.
        QCOMPARE(wait(f.service.add(QStringLiteral(" \n "), std::nullopt)), QStringLiteral("Type a word to add"));
        QCOMPARE(f.service.lastErrorText(), QStringLiteral("Type a word to add"));
        QCOMPARE(wait(f.service.add(QStringLiteral("word"), std::nullopt)), QStringLiteral("Not signed in"));
        QCOMPARE(f.service.lastErrorText(), QStringLiteral("Not signed in"));
        f.service.attach(userA);
        QCOMPARE(wait(f.service.update(QUuid::createUuid(), QStringLiteral("  "), QStringLiteral("x"))),
            QStringLiteral("Type a word to add"));
        QCOMPARE(f.service.lastErrorText(), QStringLiteral("Type a word to add"));
        // An id that isn't in the list makes toggling do nothing, as there is no current state to
        // flip.
        wait(f.service.toggleFavorite(QUuid::createUuid()));
        QVERIFY(f.backend.requests().isEmpty());
    }

    void duplicateLeavesListAlone()
    {
        Fixture f;
        f.seed(userA, { cached("Okapi") });
        f.service.attach(userA);
        // A 409 with this code is reported as a duplicate, with its own text for the user, and not
        // as a general failure.
        f.backend.route("POST", table, ScriptedReply::json(409, QByteArray(R"({"code":"23505"})")));
        LogCapture log(QStringLiteral("vocabulary"));
        // The spelling differs from the cached "Okapi" only in case, and the word is still sent:
        // for a manual add the backend decides what is a duplicate. Learning, by contrast, filters
        // known terms before sending.
        QCOMPARE(wait(f.service.add(QStringLiteral("okapi"), std::nullopt)),
            QStringLiteral("That word is already in your Dictionary"));
        QCOMPARE(f.service.lastErrorText(), QStringLiteral("That word is already in your Dictionary"));
        QCOMPARE(texts(f.service.terms()), QStringList { "Okapi" });
        QCOMPARE(log.lines(), QStringList { "Vocabulary adding failed: 409 duplicate" });
    }

    void updateToggleAndDelete()
    {
        Fixture f;
        const VocabularyTerm kube = cached("kube");
        const VocabularyTerm zed = cached("zed");
        f.seed(userA, { kube, zed });
        f.service.attach(userA);

        // Always answers with the row of "zed". A field missing from the request falls back to a
        // default, so the update returns an unstarred row and the toggle, which sends no term,
        // still returns "zed".
        f.backend.route("PATCH", table, [&](const RecordedRequest& r) {
            const QJsonObject sent = r.json();
            return ScriptedReply::json(200,
                QJsonArray {
                    rowJson(zed.id, sent.value("term").toString("zed"), sent.value("is_favorite").toBool(false)) });
        });
        QCOMPARE(wait(f.service.update(zed.id, QStringLiteral("zed"), QStringLiteral("  "))), std::nullopt);
        // Unlike an insert, an update sends a blank replacement as an explicit null. In a partial
        // update a missing key would leave the old replacement in place.
        QCOMPARE(f.backend.lastRequest("PATCH", table).json(),
            (QJsonObject { { "term", "zed" }, { "replacement", QJsonValue::Null } }));

        wait(f.service.toggleFavorite(zed.id));
        const RecordedRequest star = f.backend.lastRequest("PATCH", table);
        QCOMPARE(star.json(), (QJsonObject { { "is_favorite", true } }));
        QCOMPARE(star.queryValue("id"), QStringLiteral("eq.") + zed.id.toString(QUuid::WithoutBraces));
        // The star moves "zed" ahead of "kube", against the alphabet, in both the list and the
        // keyterms.
        QCOMPARE(texts(f.service.terms()), (QStringList { "zed", "kube" }));
        QCOMPARE(f.snapshot(), (QStringList { "zed", "kube" }));

        // The HTTP layer never resends on its own: one drop is one failed delete.
        f.backend.enqueue("DELETE", table, ScriptedReply::drop());
        wait(f.service.deleteTerm(kube.id));
        // Only the start of the message is compared because the rest comes from the network layer.
        // Both terms stay, since a term leaves the list only after the backend has confirmed the
        // delete.
        QVERIFY(f.service.lastErrorText().startsWith(QStringLiteral("Network error: ")));
        QCOMPARE(f.service.terms().size(), 2);

        f.backend.route("DELETE", table, ScriptedReply::empty(204));
        wait(f.service.deleteTerm(kube.id));
        // The successful delete also clears the error left by the failed one.
        QVERIFY(!f.service.lastError());
        QCOMPARE(texts(f.service.terms()), QStringList { "zed" });
        QCOMPARE(f.cache(userA), QStringList { "zed" });
    }

    // A change that the backend answers after the account changed never reaches the
    // next account's list, cache or keyterms.
    void changeFinishingAfterAccountSwitch_data()
    {
        QTest::addColumn<Op>("op");
        QTest::addColumn<QVariant>("next"); // the user attached meanwhile; null: signed out
        QTest::newRow("add, switch") << Op::add << QVariant(userB);
        QTest::newRow("add, sign-out") << Op::add << QVariant();
        QTest::newRow("update, switch") << Op::update << QVariant(userB);
        QTest::newRow("favourite, switch") << Op::toggle << QVariant(userB);
        QTest::newRow("delete, switch") << Op::remove << QVariant(userB);
    }
    void changeFinishingAfterAccountSwitch()
    {
        QFETCH(Op, op);
        QFETCH(QVariant, next);
        Fixture f;
        const VocabularyTerm mine = cached("mine");
        const VocabularyTerm theirs = cached("theirs");
        f.seed(userA, { mine });
        f.seed(userB, { theirs });
        f.service.attach(userA);
        const auto nextUser = next.isNull() ? std::nullopt : std::optional(next.toString());
        // Wraps a reply so that the account changes first and the success arrives afterwards. The
        // reply and the next user are captured by copy because the handler outlives this call; the
        // fixture outlives the handler and is captured by reference.
        const auto switching = [&](ScriptedReply reply) {
            return [&f, nextUser, reply](const RecordedRequest&) {
                f.service.attach(nextUser);
                return reply;
            };
        };
        // All three routes are set for every row, though a row uses just one of them.
        f.backend.route(
            "POST", table, switching(ScriptedReply::json(201, QJsonArray { rowJson(QUuid::createUuid(), "added") })));
        f.backend.route(
            "PATCH", table, switching(ScriptedReply::json(200, QJsonArray { rowJson(mine.id, "edited", true) })));
        f.backend.route("DELETE", table, switching(ScriptedReply::empty(204)));

        // Taken while the first user is still attached, so it holds "mine".
        const QStringList before = texts(f.service.terms());
        const QStringList nextTerms = nextUser ? QStringList { "theirs" } : QStringList {};
        switch (op) {
        // A result dropped for the account change is no failure of the caller's.
        case Op::add:
            QCOMPARE(wait(f.service.add(QStringLiteral("added"), std::nullopt)), std::nullopt);
            break;
        case Op::update:
            QCOMPARE(wait(f.service.update(mine.id, QStringLiteral("edited"), std::nullopt)), std::nullopt);
            break;
        case Op::toggle:
            wait(f.service.toggleFavorite(mine.id));
            break;
        case Op::remove:
            wait(f.service.deleteTerm(mine.id));
            break;
        }
        // Exactly one request: the switch neither repeats the change nor starts a load.
        QCOMPARE(f.backend.requests().size(), 1);
        QCOMPARE(texts(f.service.terms()), nextTerms);
        QCOMPARE(f.snapshot(), nextTerms);
        QCOMPARE(f.cache(userB), QStringList { "theirs" });
        // The first user's cache isn't touched either. The backend accepted the change, but the
        // result is dropped rather than written for a user who is no longer attached.
        QCOMPARE(f.cache(userA), before);
        QVERIFY(!f.service.lastError());
    }

    void learnBounds_data()
    {
        QTest::addColumn<int>("existing");
        QTest::addColumn<QStringList>("phrases");
        QTest::addColumn<QStringList>("sent");
        QTest::addColumn<QString>("logLine");
        // The Dictionary stops learning at 500 terms: 499 + 1 = 500, so the second and third
        // phrases are cut before sending. The total in the log counts what was left after the cut,
        // hence "1 of 1" and not "1 of 3".
        QTest::newRow("499 leave room for one") << 499 << QStringList { "new one", "new two", "new three" }
                                                << QStringList { "new one" } << "Learned 1 of 1 term(s)";
        QTest::newRow("500 learn nothing")
            << 500 << QStringList { "new one" } << QStringList {} << "Learning skipped — Dictionary has 500 terms";
        // Six phrases shrink to one: " Okapi " is trimmed, the next two repeat it apart from case,
        // "term0" is already in the list and the last two are blank. The first spelling is the one
        // sent.
        QTest::newRow("case, blanks and existing terms")
            << 1 << QStringList { " Okapi ", "okapi", "OKAPI\n", "term0", "", "   " } << QStringList { "Okapi" }
            << "Learned 1 of 1 term(s)";
        // The length limit is inclusive: 80 characters pass, 81 are left out silently and don't
        // count in the log's total.
        QTest::newRow("80 sent, 81 not") << 0
                                         << QStringList { QString(81, QLatin1Char('a')), QString(80, QLatin1Char('b')) }
                                         << QStringList { QString(80, QLatin1Char('b')) } << "Learned 1 of 1 term(s)";
    }
    void learnBounds()
    {
        QFETCH(int, existing);
        QFETCH(QStringList, phrases);
        QFETCH(QStringList, sent);
        QFETCH(QString, logLine);
        Fixture f;
        QList<VocabularyTerm> terms;
        for (int i = 0; i < existing; ++i)
            terms << cached(QStringLiteral("term%1").arg(i));
        f.seed(userA, terms);
        f.service.attach(userA);
        f.backend.route("POST", table, echoInsert);
        LogCapture log(QStringLiteral("vocabulary"));
        const auto learned = QCoro::waitFor(f.service.learn(phrases));
        QCOMPARE(texts(learned), sent);
        QStringList bodies;
        for (const auto& r : f.backend.requests("POST", table)) {
            bodies << r.json().value("term").toString();
            // The source marks the term as learned, which is what later allows undoLearned to
            // remove it.
            QCOMPARE(r.json().value("source").toString(), QStringLiteral("learned"));
        }
        QCOMPARE(bodies, sent);
        QCOMPARE(log.lines(), QStringList { logLine });
        QCOMPARE(f.service.terms().size(), existing + sent.size());
        // The keyterms are checked only for short lists. The rows starting with 0 and 1 terms end
        // with 1 and 2 and are checked; the two that end with 500 are not.
        if (f.service.terms().size() <= 100)
            for (const auto& t : learned)
                QVERIFY(f.snapshot().contains(t.term));
    }

    void learnStopRules()
    {
        Fixture f;
        f.service.attach(userA);
        // The second phrase is a duplicate on the backend: skipped, the third still sent.
        f.backend.route("POST", table, echoInsert);
        // Queued replies are used up before the standing route answers. "one" gets this 201, "two"
        // the 409 below, and "three" falls through to echoInsert.
        f.backend.enqueue("POST", table,
            ScriptedReply::json(201, QJsonArray { rowJson(QUuid::createUuid(), "one", false, "learned") }));
        f.backend.enqueue("POST", table, ScriptedReply::json(409, QByteArray(R"({"code":"23505"})")));
        auto learned = QCoro::waitFor(f.service.learn({ "one", "two", "three" }));
        QCOMPARE(texts(learned), (QStringList { "one", "three" }));

        // A server error stops the walk; the terms before it are kept.
        f.backend.clearRequests();
        f.backend.enqueue("POST", table,
            ScriptedReply::json(201, QJsonArray { rowJson(QUuid::createUuid(), "four", false, "learned") }));
        f.backend.enqueue("POST", table, ScriptedReply::empty(500));
        LogCapture log(QStringLiteral("vocabulary"));
        learned = QCoro::waitFor(f.service.learn({ "four", "five", "six" }));
        QCOMPARE(texts(learned), QStringList { "four" });
        // Two requests, for "four" and "five"; "six" is never sent. The log still says "of 3"
        // because the total is fixed before the walk begins.
        QCOMPARE(f.backend.requests().size(), 2);
        QCOMPARE(log.lines(), (QStringList { "Learning a term failed: status 500", "Learned 1 of 3 term(s)" }));

        // Switched off: nothing is sent.
        f.backend.clearRequests();
        // The setting is changed while the service is running and applies to the next call, with
        // no new attach.
        f.defaults->setValue(QStringLiteral("dictionary.learnFromEdits"), false);
        QVERIFY(QCoro::waitFor(f.service.learn({ "seven" })).isEmpty());
        QVERIFY(f.backend.requests().isEmpty());
        QVERIFY(!f.service.lastError());
    }

    void learnStopsAtAccountChange()
    {
        Fixture f;
        f.service.attach(userA);
        // The account changes while "one" is being answered. Its result is dropped, and "two" must
        // not be sent, as it would land in the other user's Dictionary.
        f.backend.route("POST", table, [&](const RecordedRequest& r) {
            f.service.attach(userB);
            return echoInsert(r);
        });
        QVERIFY(QCoro::waitFor(f.service.learn({ "one", "two" })).isEmpty());
        QCOMPARE(f.backend.requests().size(), 1);
        QVERIFY(f.service.terms().isEmpty());
        QVERIFY(f.cache(userB).isEmpty());
        QVERIFY(f.cache(userA).isEmpty());
    }

    void undoLearned()
    {
        Fixture f;
        const VocabularyTerm manual = cached("manual");
        const VocabularyTerm first = cached("first", VocabularyTermSource::learned);
        const VocabularyTerm second = cached("second", VocabularyTermSource::learned);
        f.seed(userA, { manual, first, second });
        f.service.attach(userA);
        f.backend.enqueue("DELETE", table, ScriptedReply::empty(500));
        f.backend.enqueue("DELETE", table, ScriptedReply::empty(204));
        LogCapture log(QStringLiteral("vocabulary"));
        // Of the four ids only two lead to a request: the manual term isn't a learned one, and the
        // last id matches nothing in the list.
        wait(f.service.undoLearned({ manual.id, first.id, second.id, QUuid::createUuid() }));
        QCOMPARE(f.backend.requests().size(), 2);
        QCOMPARE(f.backend.requests().at(0).queryValue("id"), "eq." + first.id.toString(QUuid::WithoutBraces));
        // "first" stays because its delete failed, but the walk went on to "second". A server
        // error ends learning, yet undo carries on with the remaining terms.
        QCOMPARE(texts(f.service.terms()), (QStringList { "first", "manual" }));
        QCOMPARE(f.cache(userA), (QStringList { "first", "manual" }));
        QCOMPARE(log.lines(), (QStringList { "Undoing a learned term failed: status 500", "Undid 1 learned term(s)" }));

        f.backend.clearRequests();
        wait(f.service.undoLearned({ manual.id }));
        QVERIFY(f.backend.requests().isEmpty());
    }

    void undoStopsAtAccountChange()
    {
        Fixture f;
        const VocabularyTerm first = cached("first", VocabularyTermSource::learned);
        const VocabularyTerm second = cached("second", VocabularyTermSource::learned);
        f.seed(userA, { first, second });
        f.seed(userB, { cached("theirs") });
        f.service.attach(userA);
        // The switch happens during the first delete, so "second" is never requested. The new
        // user's list, cache and keyterms must come through unchanged.
        f.backend.route("DELETE", table, [&](const RecordedRequest&) {
            f.service.attach(userB);
            return ScriptedReply::empty(204);
        });
        wait(f.service.undoLearned({ first.id, second.id }));
        QCOMPARE(f.backend.requests().size(), 1);
        QCOMPARE(texts(f.service.terms()), QStringList { "theirs" });
        QCOMPARE(f.cache(userB), QStringList { "theirs" });
        QCOMPARE(f.snapshot(), QStringList { "theirs" });
    }
};

QUORVIK_TEST_GUILESS_MAIN(tst_VocabularyService)

} // namespace VocabularyServiceTests

#include "tst_VocabularyService.moc"
