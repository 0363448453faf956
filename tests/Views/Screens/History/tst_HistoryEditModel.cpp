// The edit model of one History entry over a scripted history and analyser: what can
// be saved, what is stored and learned, and what a late answer may still change.
#include "Config/SettingsKeys.h"
#include "Config/UserDefaults.h"
#include "Stores/ClipboardHistoring.h"
#include "Views/Screens/History/HistoryEditModel.h"
#include "Vocabulary/DictionaryLearningAnalyzing.h"
#include "support/FakeVocabulary.h"
#include "support/LogCapture.h"
#include "support/TestEntry.h"

#include <QCoro/QCoroSignal>
#include <QSignalSpy>
#include <QTest>

namespace HistoryEditModelTests {

using namespace quorvik;
using namespace quorvik::test;

namespace {

// Opens once released; what a held write or analysis waits for.
class Gate : public QObject {
    Q_OBJECT
public:
    // While false, pass() goes straight through. A test sets it before the write or analysis
    // arrives.
    bool holding = false;
    // Counts callers suspended in pass(), so a test can wait until one has really arrived before
    // it goes on.
    int waiting = 0;
    // Lowers the flag before signalling, so later callers pass freely. A release that comes before
    // the caller is therefore not lost, and the gate stays open until holding is set again.
    void release()
    {
        holding = false;
        emit opened();
    }
    QCoro::Task<> pass()
    {
        if (!holding)
            co_return;
        ++waiting;
        // The wait is tied to this object's signal, so the gate has to outlive whoever waits at
        // it.
        co_await qCoro(this, &Gate::opened);
        --waiting;
    }
signals:
    void opened();
};

// A history that answers updateText as told and records what it was given.
struct ScriptedHistory final : ClipboardHistoring {
    Gate gate;
    bool answer = true;
    QStringList updates;
    // Apart from updateText, the calls of this interface give empty or failed answers; the tests
    // look only at updateText.
    QList<ClipboardEntry> entries() const override { return {}; }
    QCoro::Task<bool> add(std::optional<QUuid>, QString, std::optional<QString>, std::optional<QString>, bool,
        std::optional<QByteArray>) override
    {
        co_return false;
    }
    std::optional<ClipboardEntry> latest() const override { return std::nullopt; }
    QCoro::Task<bool> updateText(QUuid, QString text) override
    {
        // Recorded before the gate, so a held write already counts as attempted.
        updates << text;
        // The named variable keeps the task alive in this coroutine's frame for the whole wait.
        auto passing = gate.pass();
        co_await passing;
        // Read after the gate, so the answer in force at the release is the one that counts.
        const bool result = answer;
        co_return result;
    }
    QCoro::Task<ConditionalReplace> replaceIfTextIs(
        QUuid, QString, QString, std::optional<QString>, std::optional<QString>, bool) override
    {
        co_return ConditionalReplace::failed;
    }
    QCoro::Task<> deleteEntry(QUuid) override { co_return; }
    QCoro::Task<> clear() override { co_return; }
    std::optional<QUrl> audioURL(const QUuid&) const override { return std::nullopt; }
    QCoro::Task<bool> recordingSaved(QUuid) override { co_return false; }
};

// An analyser that learns the words it is told to and records its calls.
struct ScriptedLearning final : DictionaryLearningAnalyzing {
    Gate gate;
    // May stay null, in which case the terms are returned without being stored anywhere.
    FakeVocabulary* vocabulary = nullptr;
    QStringList learns;
    // Counts the preparations asked for, which tells whether an edit readied the analyser before
    // any save.
    int prepared = 0;
    QList<QPair<QString, QString>> calls;
    void prepare() override { ++prepared; }
    // Notes the call, waits at the gate, then stores the terms in the vocabulary before returning
    // them. They are thus learned whether or not the model goes on to show them.
    QCoro::Task<QList<VocabularyTerm>> analyze(QString original, QString edited) override
    {
        calls.append({ original, edited });
        auto passing = gate.pass();
        co_await passing;
        QList<VocabularyTerm> terms;
        for (const QString& word : std::as_const(learns))
            terms << FakeVocabulary::term(word);
        if (vocabulary)
            vocabulary->list << terms;
        co_return terms;
    }
};

// The edit model works on the doubles above it and is declared last, so it is destroyed first. A
// test may also reset it alone, and the doubles then stay for a save that is still running.
struct Model {
    ScriptedHistory history;
    ScriptedLearning learning;
    FakeVocabulary vocabulary;
    std::unique_ptr<UserDefaults> defaults = UserDefaults::makeTemporary();
    std::unique_ptr<HistoryEditModel> model;
    Model()
    {
        // The analyser and the model share one vocabulary, so an undo works on the same list that
        // learning filled.
        learning.vocabulary = &vocabulary;
        model = std::make_unique<HistoryEditModel>(QUuid::createUuid(), history, learning, vocabulary, *defaults);
    }
    void edit(const QString& original, const QString& draft)
    {
        model->beginEditing(original);
        model->setDraft(draft);
    }
    // Gives false if no saveFinished comes in time. A refused write also ends with that signal, so
    // true means finished and not stored.
    bool saveAndWait()
    {
        QSignalSpy finished(model.get(), &HistoryEditModel::saveFinished);
        model->startSave();
        // The save may end inside startSave; waiting then would look for a second signal and time
        // out, so the spy is checked first.
        return !finished.isEmpty() || finished.wait();
    }
};

} // namespace

class tst_HistoryEditModel : public QObject {
    Q_OBJECT
private slots:
    // Only a trimmed draft that is not empty and differs from the trimmed original.
    void whatCanBeSaved_data()
    {
        // The inner spaces and the case of the two texts count as changes; whitespace at either
        // end of either text does not.
        QTest::addColumn<QString>("original");
        QTest::addColumn<QString>("draft");
        QTest::addColumn<bool>("canSave");
        QTest::newRow("unchanged") << "hello world"
                                   << "hello world" << false;
        QTest::newRow("trailing spaces only") << "hello world"
                                              << "hello world   " << false;
        QTest::newRow("newlines at both ends") << "hello world"
                                               << "\n hello world\n\n"
                                               << false;
        // The original is trimmed as well: both sides come down to "hello world", so nothing has
        // changed.
        QTest::newRow("original padded, draft bare") << "  hello world \n"
                                                     << "hello world" << false;
        QTest::newRow("only whitespace") << "hello world"
                                         << " \n\t " << false;
        QTest::newRow("empty") << "hello world"
                               << "" << false;
        QTest::newRow("case only") << "hello world"
                                   << "hello World" << true;
        QTest::newRow("inner whitespace") << "hello world"
                                          << "hello  world" << true;
        // The original trims to nothing, and "hello" differs from that, so a blank entry can be
        // filled.
        QTest::newRow("blank entry given a text") << "   "
                                                  << "hello" << true;
    }
    void whatCanBeSaved()
    {
        QFETCH(QString, original);
        QFETCH(QString, draft);
        QFETCH(bool, canSave);
        Model m;
        // Without an edit begun there is nothing to save.
        QVERIFY(!m.model->canSave());
        m.edit(original, draft);
        QCOMPARE(m.model->canSave(), canSave);
        // The rows that cannot be saved go on to call startSave all the same: it must refuse by
        // itself, without a write, an analysis or a log line, and leave the edit open.
        if (canSave)
            return;
        const LogCapture log(QStringLiteral("history-edit"));
        m.model->startSave();
        QVERIFY(m.history.updates.isEmpty());
        QVERIFY(m.learning.calls.isEmpty());
        QVERIFY(log.lines().isEmpty());
        QVERIFY(m.model->isEditing());
    }

    // Stored trimmed at its ends only; the analysis gets the untrimmed original; the
    // log counts user-perceived characters.
    void savesTheTrimmedDraftAndLearnsFromIt()
    {
        Model m;
        m.learning.learns = { QStringLiteral("Zyxqor") };
        const LogCapture log(QStringLiteral("history-edit"));
        const QString original = QStringLiteral(" hello world\n");
        // Three emoji joined by two U+200D characters: eight UTF-16 units in a QString, but one
        // character to a reader.
        const QString family = QStringLiteral("\U0001F469\u200D\U0001F469\u200D\U0001F467");
        m.edit(original, QStringLiteral("  hello  Zyxqor ") + family + QStringLiteral(" \n"));
        QVERIFY(m.saveAndWait());
        // The two spaces before "Zyxqor" survive. The length logged below is 5 + 2 + 6 + 1 = 14
        // plus one for the family, so 15.
        const QString stored = QStringLiteral("hello  Zyxqor ") + family;
        QCOMPARE(m.history.updates, QStringList { stored });
        QVERIFY(!m.model->isEditing());
        QVERIFY(m.model->draft().isEmpty());
        // The save finishes without waiting for the analysis, so the learned terms have to be
        // awaited separately.
        QTRY_COMPARE(m.model->learnedTerms().size(), 1);
        QCOMPARE(m.learning.calls.size(), 1);
        QCOMPARE(m.learning.calls.first().first, original);
        QCOMPARE(m.learning.calls.first().second, stored);
        QCOMPARE(m.model->learnedMessage(), QStringLiteral("Added \u201CZyxqor\u201D to Dictionary"));
        QCOMPARE(log.lines(LogSeverity::info), QStringList { QStringLiteral("History edit saved (15 chars)") });
    }

    void announcesSeveralTermsByCount()
    {
        Model m;
        m.learning.learns = { QStringLiteral("Zyxqor"), QStringLiteral("Qwph") };
        m.edit(QStringLiteral("a b"), QStringLiteral("Zyxqor Qwph"));
        QVERIFY(m.saveAndWait());
        // One learned term is named in the message; from two on, as here, only their number is
        // given.
        QTRY_COMPARE(m.model->learnedMessage(), std::optional(QStringLiteral("Added 2 words to Dictionary")));
        // A second edit clears them at its start; its own save replaces them.
        m.learning.learns = { QStringLiteral("Vrokt") };
        m.edit(QStringLiteral("Zyxqor Qwph"), QStringLiteral("Vrokt"));
        QVERIFY(m.model->learnedTerms().isEmpty());
        QVERIFY(m.saveAndWait());
        QTRY_COMPARE(m.model->learnedMessage(), std::optional(QStringLiteral("Added \u201CVrokt\u201D to Dictionary")));
    }

    // While the write is out: a second save and a cancel do nothing.
    void aSaveInFlightHoldsOffASecondSaveAndCancel()
    {
        Model m;
        // Set before the save starts, so the write stops at the gate and the state in between can
        // be examined.
        m.history.gate.holding = true;
        m.edit(QStringLiteral("a"), QStringLiteral("b"));
        m.model->startSave();
        QVERIFY(m.model->isSaving());
        // The draft still differs from the original; the running write alone forbids another save.
        QVERIFY(!m.model->canSave());
        m.model->startSave();
        m.model->cancel();
        QCOMPARE(m.history.updates.size(), 1);
        QVERIFY(m.model->isEditing());
        QCOMPARE(m.model->draft(), QStringLiteral("b"));
        // This bare wait relies on the signal coming from the event loop after release().
        // saveAndWait also allows for one that came earlier.
        QSignalSpy finished(m.model.get(), &HistoryEditModel::saveFinished);
        m.history.gate.release();
        QVERIFY(finished.wait());
        QVERIFY(!m.model->isSaving());
        QVERIFY(!m.model->isEditing());
    }

    // The message shows, the draft stays; the next attempt clears the message first.
    void aRefusedSaveKeepsTheDraft()
    {
        Model m;
        m.history.answer = false;
        const LogCapture log(QStringLiteral("history-edit"));
        m.edit(QStringLiteral("a"), QStringLiteral("typed"));
        QVERIFY(m.saveAndWait());
        QCOMPARE(m.model->errorMessage(), std::optional(QStringLiteral("Couldn't save your edit. Try again.")));
        QVERIFY(m.model->isEditing());
        QCOMPARE(m.model->draft(), QStringLiteral("typed"));
        QCOMPARE(log.lines(LogSeverity::error), QStringList { QStringLiteral("History edit not saved") });
        // A text that was not stored must teach nothing.
        QVERIFY(m.learning.calls.isEmpty());

        // Holding the second write shows that the old message goes when the attempt starts, before
        // its outcome is known.
        m.history.gate.holding = true;
        m.history.answer = true;
        m.model->startSave();
        QVERIFY(!m.model->errorMessage());
        m.history.gate.release();
        QTRY_VERIFY(!m.model->isEditing());
        QVERIFY(!m.model->errorMessage());
    }

    void learningFollowsTheSetting_data()
    {
        // The empty optional stands for a key that was never written, which must act like true.
        QTest::addColumn<std::optional<bool>>("stored");
        QTest::addColumn<bool>("learns");
        QTest::newRow("never written") << std::optional<bool>() << true;
        QTest::newRow("true") << std::optional(true) << true;
        QTest::newRow("false") << std::optional(false) << false;
    }
    void learningFollowsTheSetting()
    {
        QFETCH(std::optional<bool>, stored);
        QFETCH(bool, learns);
        Model m;
        if (stored)
            m.defaults->setValue(SettingsKeys::dictionaryLearnFromEdits, *stored);
        m.learning.learns = { QStringLiteral("Zyxqor") };
        m.edit(QStringLiteral("a"), QStringLiteral("Zyxqor"));
        // Checked before the save: the analyser is readied while the edit is set up, and not at
        // all when learning is off.
        QCOMPARE(m.learning.prepared, learns ? 1 : 0);
        QVERIFY(m.saveAndWait());
        QCOMPARE(m.history.updates, QStringList { QStringLiteral("Zyxqor") });
        // With learning on, the terms come after the save and must be awaited before the calls are
        // counted. The save itself does not depend on the setting.
        if (learns)
            QTRY_VERIFY(m.model->hasLearned());
        QCOMPARE(m.learning.calls.size(), learns ? 1 : 0);
    }

    // The terms are learned but not shown, and cancelling the new edit brings nothing back.
    void aNewerEditHidesALateAnalysis()
    {
        Model m;
        m.learning.learns = { QStringLiteral("Zyxqor") };
        // Holds only the analysis; the write passes, so the save can finish first.
        m.learning.gate.holding = true;
        const LogCapture log(QStringLiteral("history-edit"));
        m.edit(QStringLiteral("a"), QStringLiteral("Zyxqor"));
        QVERIFY(m.saveAndWait());
        // Makes sure the analysis is under way before the new edit begins, so that its answer
        // really comes late.
        QTRY_COMPARE(m.learning.gate.waiting, 1);
        m.model->beginEditing(QStringLiteral("Zyxqor"));
        m.learning.gate.release();
        // The log line is the sign that the late answer was handled. Without this wait the next
        // check could pass merely because nothing had arrived yet.
        QTRY_COMPARE(log.matching(QStringLiteral("not shown")),
            QStringList { QStringLiteral("Learned 1 term(s); not shown, a newer edit began") });
        QVERIFY(!m.model->hasLearned());
        // The term stays in the vocabulary: only the announcement is dropped.
        QCOMPARE(m.vocabulary.list.size(), 1);
        m.model->cancel();
        QVERIFY(!m.model->hasLearned());
    }

    // Undo empties the line at once and asks once; a second Undo finds nothing.
    void undoWithdrawsTheShownTerms()
    {
        Model m;
        // With nothing learned, an undo must not reach the vocabulary.
        m.model->startUndoLearned();
        QVERIFY(m.vocabulary.undoCalls.isEmpty());
        m.learning.learns = { QStringLiteral("Zyxqor"), QStringLiteral("Qwph") };
        m.edit(QStringLiteral("a"), QStringLiteral("Zyxqor Qwph"));
        QVERIFY(m.saveAndWait());
        QTRY_COMPARE(m.model->learnedTerms().size(), 2);
        // Copied beforehand, because the undo empties the list these ids are read from.
        const QList<QUuid> ids { m.model->learnedTerms().at(0).id, m.model->learnedTerms().at(1).id };
        m.model->startUndoLearned();
        QVERIFY(!m.model->hasLearned());
        m.model->startUndoLearned();
        // Two requests led to a single call that carries both ids in the order shown.
        QCOMPARE(m.vocabulary.undoCalls, QList<QList<QUuid>> { ids });
        QVERIFY(m.vocabulary.list.isEmpty());
    }

    // A save outlives its model; nothing of the model is touched after it went.
    void aSaveRunsOnAfterTheModelWent()
    {
        Model m;
        m.history.gate.holding = true;
        m.learning.learns = { QStringLiteral("Zyxqor") };
        m.edit(QStringLiteral("a"), QStringLiteral("Zyxqor"));
        m.model->startSave();
        // The write is still at the gate, so the rest of the save has to run without the model, on
        // the history, analyser and vocabulary that m keeps alive.
        m.model.reset();
        m.history.gate.release();
        // The analysis follows the write even now, and its term reaches the vocabulary though no
        // model is left to show it.
        QTRY_COMPARE(m.learning.calls.size(), 1);
        QCOMPARE(m.vocabulary.list.size(), 1);
    }
};

QUORVIK_TEST_GUILESS_MAIN(tst_HistoryEditModel)

} // namespace HistoryEditModelTests

#include "tst_HistoryEditModel.moc"
