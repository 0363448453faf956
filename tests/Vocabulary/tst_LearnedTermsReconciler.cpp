// The learned-terms reconciler: what one watch learns, withdraws, keeps and declines,
// first against a scripted analysis and a dictionary in memory that can refuse a
// learn or an undo or change during the hold, then end to end with the real spell
// checker, analyzer and dictionary service over the test backend.
#include "Config/UserDefaults.h"
#include "Linux/Desktop/SystemSpellChecker.h"
#include "Vocabulary/DictionaryLearningAnalyzer.h"
#include "Vocabulary/DictionaryPhraseFinding.h"
#include "Vocabulary/LearnedTermsLedger.h"
#include "Vocabulary/LearnedTermsReconciler.h"
#include "Vocabulary/VocabularyService.h"
#include "support/FakeTokenSource.h"
#include "support/FakeVocabulary.h"
#include "support/LogCapture.h"
#include "support/TestBackend.h"
#include "support/TestEntry.h"

#include <QCoro/QCoroTask>
#include <QJsonArray>
#include <QTest>

namespace LearnedTermsReconcilerTests {

using namespace quorvik;
using namespace quorvik::test;

namespace {

// Answers every analysis with the phrases the test set, and records the own terms.
class ScriptedPhrases final : public DictionaryPhraseFinding {
public:
    // Fixture::reconcile overwrites this on each call, so phrases from an earlier call do not
    // carry over.
    QStringList next;
    QList<QSet<QString>> ownTermsSeen;

    void prepare() override { }
    // The two texts are ignored: what a test expects depends on the scripted phrases and on the
    // reconciler's own reading of the edited text. The parameters are values, because a coroutine
    // can outlive the arguments of its caller.
    QCoro::Task<QStringList> phrases(QString, QString, QSet<QString> ownTerms) override
    {
        ownTermsSeen << ownTerms;
        const QStringList copy = next;
        co_return copy;
    }
};

// One fixture stands for one watch. The ledger is kept between calls to reconcile, so a second
// call sees what the first one learned or declined.
struct Fixture {
    ScriptedPhrases analysis;
    FakeVocabulary vocabulary;
    LearnedTermsReconciler reconciler { analysis, vocabulary };
    std::shared_ptr<LearnedTermsLedger> ledger = std::make_shared<LearnedTermsLedger>();
    int holds = 0;
    // Runs inside the hold, which lets a test change the dictionary between the reconciler's two
    // looks at it.
    std::function<void()> duringHold;

    // The original text is fixed, so a test varies the edited text and the phrases alone. The call
    // returns when the whole reconcile, hold included, has finished.
    LearnedTermsReconciler::Change reconcile(const QString& edited, const QStringList& phrases = {})
    {
        analysis.next = phrases;
        // What a coroutine lambda captures lives in the closure and not in the coroutine, so the
        // function object must last until the hold has ended. Waiting for the whole reconcile
        // below ensures that.
        std::function<QCoro::Task<>()> hold = [this]() -> QCoro::Task<> {
            ++holds;
            // Calling an empty std::function throws, and most tests leave this one unset.
            if (duringHold)
                duringHold();
            co_return;
        };
        return QCoro::waitFor(
            reconciler.reconcile(QStringLiteral("Jan Kowalski said hi"), edited, ledger, std::move(hold)));
    }

    // A watch that learned "Kowalsky" from the edit.
    VocabularyTerm learnKowalsky()
    {
        const auto change = reconcile(QStringLiteral("Jan Kowalsky said hi"), { QStringLiteral("Kowalsky") });
        // With nothing added, value(0) gives a default term, so the caller fails on a comparison
        // and not on an index out of range.
        return change.added.value(0);
    }

    QStringList owned() const
    {
        QStringList out;
        for (const auto& t : ledger->owned)
            out << t.term;
        return out;
    }
};

// The backend routes and the service's address in endToEnd are built from the same path, so that
// the requests meet their scripted replies.
const QString table = QStringLiteral("/rest/v1/vocabulary_terms");
const QString user = QStringLiteral("aaaaaaaa-0000-4000-8000-000000000001");

} // namespace

class tst_LearnedTermsReconciler : public QObject {
    Q_OBJECT
private slots:
    // The hold runs even when there is nothing to learn or withdraw, but the dictionary is not
    // called and an empty change writes no log line.
    void nothingToDo()
    {
        Fixture f;
        LogCapture log(QStringLiteral("dictionary-learning"));
        const auto change = f.reconcile(QStringLiteral("Jan Kowalski said hello"));
        QVERIFY(change.isEmpty());
        QCOMPARE(f.holds, 1);
        QVERIFY(f.vocabulary.learnCalls.isEmpty());
        QVERIFY(f.vocabulary.undoCalls.isEmpty());
        QCOMPARE(log.lines(), QStringList {});
    }

    void learnsThenWithdrawsOnRevert()
    {
        Fixture f;
        LogCapture log(QStringLiteral("dictionary-learning"));
        const VocabularyTerm learned = f.learnKowalsky();
        QCOMPARE(learned.term, QStringLiteral("Kowalsky"));
        QCOMPARE(f.owned(), QStringList { "Kowalsky" });

        // The edited text equals the original again, so the learned word is gone from it and the
        // term has to be withdrawn.
        const auto change = f.reconcile(QStringLiteral("Jan Kowalski said hi"));
        // The id is the one the learn returned, which ties the withdrawal to the very row this
        // watch created.
        QCOMPARE(change.removedIDs, QList<QUuid> { learned.id });
        QVERIFY(change.added.isEmpty());
        QCOMPARE(f.vocabulary.undoCalls, QList<QList<QUuid>> { { learned.id } });
        QVERIFY(f.owned().isEmpty());
        // A withdrawal by the reconciler does not decline the phrase; a later edit may bring it
        // back. A deletion by the user does, see userDeletedALearnedTerm.
        QVERIFY(f.ledger->declined.isEmpty());
        QCOMPARE(f.holds, 2);
        // One line for each call that changed something, with both counts: first 1 and 0, then 0
        // and 1.
        QCOMPARE(log.lines(),
            (QStringList { "Edit reconciled: added 1, removed 0", "Edit reconciled: added 0, removed 1" }));
    }

    void ownsWhatTheTextStillHolds_data()
    {
        QTest::addColumn<QString>("term");
        QTest::addColumn<QString>("edited");
        QTest::addColumn<bool>("kept");
        // The comma touching the word is not part of it, so "Kowalsky," still holds the term.
        QTest::newRow("still there") << "Kowalsky"
                                     << "Jan Kowalsky, said hi" << true;
        // A trailing 's is set aside as well, so the possessive counts as the word itself.
        QTest::newRow("possessive") << "Kowalsky"
                                    << "Kowalsky's idea" << true;
        // Case matters here, unlike in the ledger's declined keys: KOWALSKY in the text does not
        // keep Kowalsky, which is withdrawn.
        QTest::newRow("other case") << "Kowalsky"
                                    << "Jan KOWALSKY said hi" << false;
        QTest::newRow("phrase in a row") << "Bank of America"
                                         << "at Bank of America today" << true;
        // The three words are all present, but "big" stands between them; a phrase has to appear
        // as neighbouring words.
        QTest::newRow("phrase split") << "Bank of America"
                                      << "at Bank of big America" << false;
        QTest::newRow("phrase in lower case") << "Bank of America"
                                              << "at bank of america" << false;
        // The term has é as one character and the text has e followed by a combining accent. They
        // are the same letter in Unicode, so the comparison must not go by code units.
        QTest::newRow("composed the other way") << "Kowalsk\u00e9"
                                                << "Jan Kowalske\u0301 said" << true;
    }
    void ownsWhatTheTextStillHolds()
    {
        QFETCH(QString, term);
        QFETCH(QString, edited);
        QFETCH(bool, kept);
        Fixture f;
        const VocabularyTerm owned = FakeVocabulary::term(term);
        // The term goes into the dictionary as well as the ledger. With the ledger alone it would
        // look deleted by the user, and would be declined without an undo.
        f.vocabulary.list << owned;
        f.ledger->owned << owned;
        const auto change = f.reconcile(edited);
        // A term is either kept with no undo, or gone from the ledger with one id reported and one
        // undo call.
        QCOMPARE(f.owned().size(), kept ? 1 : 0);
        QCOMPARE(change.removedIDs.size(), kept ? 0 : 1);
        QCOMPARE(f.vocabulary.undoCalls.size(), kept ? 0 : 1);
    }

    void phrasesAgainstTheLedger()
    {
        Fixture f;
        f.learnKowalsky();

        // Identical to an owned term: not learned again. The analysis is told the
        // watch's own terms, so that it can report them although they are stored.
        f.reconcile(QStringLiteral("Jan Kowalsky said hi"), { QStringLiteral("Kowalsky") });
        // Still 1, which is the call made by learnKowalsky.
        QCOMPARE(f.vocabulary.learnCalls.size(), 1);
        // The own terms reach the analysis in lower case, the form in which the analyzer compares
        // them.
        QCOMPARE(f.analysis.ownTermsSeen.last(), QSet<QString> { "kowalsky" });

        // Differing in case: withdrawn as written, and passed on to be learned.
        f.reconcile(QStringLiteral("Jan KOWALSKY said hi"), { QStringLiteral("KOWALSKY") });
        // The text no longer holds "Kowalsky" as written, so its term leaves the ledger and the
        // new spelling is learned as a term of its own.
        QCOMPARE(f.vocabulary.learnCalls.last(), QStringList { "KOWALSKY" });
        QCOMPARE(f.owned(), QStringList { "KOWALSKY" });

        // Declined whatever the case.
        f.ledger->declined.insert(QStringLiteral("acme"));
        f.reconcile(QStringLiteral("Jan KOWALSKY said hi"), { QStringLiteral("ACME"), QStringLiteral("Acme") });
        // The two calls are those for "Kowalsky" and "KOWALSKY"; the declined phrases caused no
        // third.
        QCOMPARE(f.vocabulary.learnCalls.size(), 2);
    }

    void userDeletedALearnedTerm()
    {
        Fixture f;
        f.learnKowalsky();
        // Stands for the user deleting the term: the ledger still owns it, but the dictionary no
        // longer has it.
        f.vocabulary.list.clear();
        const auto change = f.reconcile(QStringLiteral("Jan Kowalsky said hi"), { QStringLiteral("Kowalsky") });
        QVERIFY(change.isEmpty());
        QVERIFY(f.owned().isEmpty());
        // The text still holds the word and the analysis still offers it, but the deletion counts
        // as a refusal for the rest of this watch. There is nothing left to undo either.
        QCOMPARE(f.ledger->declined, QSet<QString> { "kowalsky" });
        QCOMPARE(f.vocabulary.learnCalls.size(), 1);
        QVERIFY(f.vocabulary.undoCalls.isEmpty());
    }

    void userChangedALearnedTerm_data()
    {
        // Selects the field that the test changes in the stored term, in the order of the rows:
        // favourite, replacement, text, source.
        QTest::addColumn<int>("what");
        QTest::newRow("starred") << 0;
        QTest::newRow("replacement") << 1;
        QTest::newRow("text") << 2;
        QTest::newRow("source") << 3;
    }
    void userChangedALearnedTerm()
    {
        QFETCH(int, what);
        Fixture f;
        f.learnKowalsky();
        // The reference changes the dictionary's copy while the ledger keeps the term as it was
        // learned. The difference between the two is what the reconciler has to notice.
        VocabularyTerm& t = f.vocabulary.list.first();
        if (what == 0)
            t.isFavorite = true;
        else if (what == 1)
            t.replacement = QStringLiteral("Kowalski");
        else if (what == 2)
            t.term = QStringLiteral("Kowalskyy");
        else
            t.source = VocabularyTermSource::manual;
        const auto change = f.reconcile(QStringLiteral("Jan Kowalski said hi"));
        // The reverted text would normally lead to an undo. A term the user has changed is theirs,
        // so it leaves the ledger and stays in the dictionary, and unlike a deleted one it is not
        // declined.
        QVERIFY(change.isEmpty());
        QVERIFY(f.owned().isEmpty());
        QVERIFY(f.ledger->declined.isEmpty());
        QVERIFY(f.vocabulary.undoCalls.isEmpty());
    }

    void blankReplacementIsNoChange()
    {
        Fixture f;
        f.learnKowalsky();
        // A replacement of blanks is treated like none at all, so the term still counts as the one
        // that was learned and stays owned.
        f.vocabulary.list.first().replacement = QStringLiteral("  ");
        f.reconcile(QStringLiteral("Jan Kowalsky said hi"));
        QCOMPARE(f.owned(), QStringList { "Kowalsky" });
    }

    void emptyDictionaryDeclinesEverything()
    {
        Fixture f;
        f.learnKowalsky();
        f.vocabulary.list << FakeVocabulary::term(QStringLiteral("Bank of America"));
        // The copy comes from the list and so has the same id. The ledger now owns two terms, one
        // learned and one added by hand.
        f.ledger->owned << f.vocabulary.list.last();
        // An empty dictionary is taken at its word and not as one that failed to load: both owned
        // terms count as deleted.
        f.vocabulary.list.clear();
        const auto change = f.reconcile(QStringLiteral("Jan Kowalski said hi"));
        QVERIFY(change.isEmpty());
        QVERIFY(f.owned().isEmpty());
        // Both keys are in lower case, the phrase of three words included.
        QCOMPARE(f.ledger->declined, (QSet<QString> { "kowalsky", "bank of america" }));
    }

    void undoThatDoesNotTake()
    {
        Fixture f;
        const VocabularyTerm learned = f.learnKowalsky();
        // The fake will accept the undo call for this id but keep the term.
        f.vocabulary.undeletable.insert(learned.id);
        // Opened after the first learn, so that its "added 1" line is not among the captured ones.
        LogCapture log(QStringLiteral("dictionary-learning"));
        const auto change = f.reconcile(QStringLiteral("Jan Kowalski said hi"));
        // The change reports what is really gone from the dictionary, not what was asked for. The
        // term stays owned, which is what makes the next call try again.
        QVERIFY(change.isEmpty());
        QCOMPARE(f.owned(), QStringList { "Kowalsky" });
        QCOMPARE(log.lines(), QStringList {});

        // Withdrawn again on the next call, and counted once it is gone.
        f.vocabulary.undeletable.clear();
        QCOMPARE(f.reconcile(QStringLiteral("Jan Kowalski said hi")).removedIDs, QList<QUuid> { learned.id });
    }

    void learnThatDoesNotTake()
    {
        Fixture f;
        // The fake does not insert this phrase, so the learn call comes back without a term.
        f.vocabulary.declinedPhrases.insert(QStringLiteral("Kowalsky"));
        const auto first = f.reconcile(QStringLiteral("Jan Kowalsky said hi"), { QStringLiteral("Kowalsky") });
        QVERIFY(first.isEmpty());
        QVERIFY(f.owned().isEmpty());
        // A phrase the dictionary did not take is not a refusal by the user, so it must not end up
        // among the declined ones.
        QVERIFY(f.ledger->declined.isEmpty());
        // Neither owned nor declined: the next call tries it again.
        f.vocabulary.declinedPhrases.clear();
        const auto second = f.reconcile(QStringLiteral("Jan Kowalsky said hi"), { QStringLiteral("Kowalsky") });
        QCOMPARE(second.added.size(), 1);
    }

    // The user deletes the term while the hold runs: the second settling sees it.
    void termsChangeDuringTheHold()
    {
        Fixture f;
        f.learnKowalsky();
        // Set after learnKowalsky, because that call runs a hold too and would otherwise empty the
        // dictionary too early.
        f.duringHold = [&] { f.vocabulary.list.clear(); };
        const auto change = f.reconcile(QStringLiteral("Jan Kowalski said hi"), { QStringLiteral("Kowalsky") });
        QVERIFY(change.isEmpty());
        // Before the hold the term was due for withdrawal, since the text is back to the original.
        // Afterwards it is missing from the dictionary, so no undo is sent and the offered phrase
        // is declined instead of learned; the one learn call is the earlier one.
        QVERIFY(f.vocabulary.undoCalls.isEmpty());
        QCOMPARE(f.vocabulary.learnCalls.size(), 1);
        QCOMPARE(f.ledger->declined, QSet<QString> { "kowalsky" });
    }

    void textContains_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("phrase");
        QTest::addColumn<bool>("contains");
        // A phrase of blanks has no words. It must not count as found, though a search for nothing
        // would succeed anywhere.
        QTest::newRow("empty phrase") << "a b"
                                      << "  " << false;
        // One word of text against a phrase of two: the comparison must not run past the end of
        // the text.
        QTest::newRow("longer than the text") << "Bank"
                                              << "Bank of" << false;
        // Brackets and the full stop at the edges are dropped, and the number of spaces between
        // words does not matter on either side.
        QTest::newRow("whole words") << "(Bank  of America)."
                                     << "Bank of  America" << true;
        // Words are compared whole, so a term inside a longer word does not count.
        QTest::newRow("part of a word") << "Kowalskyz"
                                        << "Kowalsky" << false;
        // The match starts at the last position where it can still fit, which a loop that ends one
        // step early would miss.
        QTest::newRow("at the end") << "we met Kowalsky"
                                    << "Kowalsky" << true;
    }
    void textContains()
    {
        QFETCH(QString, text);
        QFETCH(QString, phrase);
        QFETCH(bool, contains);
        QCOMPARE(LearnedTermsReconciler::textContains(text, phrase), contains);
    }

    // The real chain: Hunspell judges the words, the service talks to the backend.
    void endToEnd()
    {
        TestBackend backend;
        BackendHTTP http;
        FakeTokenSource tokens;
        std::unique_ptr<UserDefaults> defaults = UserDefaults::makeTemporary();
        VocabularyService service(tokens, backend.url(table), http, *defaults, QStringLiteral("anon-key"));
        // The service gets its user before anything is learned, as an inserted row has to name its
        // owner.
        service.attach(user);
        SystemSpellChecker checker;
        DictionaryLearningAnalyzer analyzer(service, checker);
        LearnedTermsReconciler reconciler(analyzer, service);
        auto ledger = std::make_shared<LearnedTermsLedger>();
        // Chosen here so that the scripted row, the reported removal and the filter of the DELETE
        // can be compared with one value.
        const QUuid id = QUuid::createUuid();
        // The reply repeats the term and the source it was sent, so the service ends up with what
        // the reconciler asked for. The handler refers to the local id, which must outlive the
        // requests.
        backend.route("POST", table, [&](const RecordedRequest& r) {
            return ScriptedReply::json(201,
                QJsonArray { QJsonObject { { "id", id.toString(QUuid::WithoutBraces) },
                    { "term", r.json().value("term") }, { "replacement", QJsonValue::Null }, { "is_favorite", false },
                    { "created_at", "2026-01-01T00:00:00Z" }, { "source", r.json().value("source") } } });
        });
        backend.route("DELETE", table, ScriptedReply::empty(204));
        // It captures nothing and ends at once, so the same object serves both calls.
        const std::function<QCoro::Task<>()> hold = []() -> QCoro::Task<> { co_return; };
        const QString original = QStringLiteral("Jan Kowalski said hi");

        const auto added
            = QCoro::waitFor(reconciler.reconcile(original, QStringLiteral("Jan Kowalsky said hi"), ledger, hold));
        QCOMPARE(added.added.size(), 1);
        const auto posts = backend.requests("POST", table);
        QCOMPARE(posts.size(), 1);
        QCOMPARE(posts[0].json().value("term").toString(), QStringLiteral("Kowalsky"));
        // The source marks the row as learned. A term whose source has become manual is no longer
        // withdrawn, see userChangedALearnedTerm.
        QCOMPARE(posts[0].json().value("source").toString(), QStringLiteral("learned"));
        QCOMPARE(service.terms().size(), 1);

        // Original and edited text are equal, so the analyzer offers nothing and the withdrawal
        // follows from the ledger alone.
        const auto removed = QCoro::waitFor(reconciler.reconcile(original, original, ledger, hold));
        QCOMPARE(removed.removedIDs, QList<QUuid> { id });
        const auto deletes = backend.requests("DELETE", table);
        QCOMPARE(deletes.size(), 1);
        // The filter names the one row by its id, written without braces.
        QCOMPARE(deletes[0].queryValue("id"), QStringLiteral("eq.") + id.toString(QUuid::WithoutBraces));
        QVERIFY(service.terms().isEmpty());
        // Counts the whole test: the withdrawal has not led to a second insert.
        QCOMPARE(backend.requests("POST", table).size(), 1);
    }
};

QUORVIK_TEST_GUILESS_MAIN(tst_LearnedTermsReconciler)

} // namespace LearnedTermsReconcilerTests

#include "tst_LearnedTermsReconciler.moc"
