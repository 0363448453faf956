/*
 * Drives AskScreenModel and AskHistoryDetailModel without a window. A real AskHistory keeps its
 * entries in a temporary directory, while the pasteboard, the workspace and the timers are fakes
 * that the tests read or fire by hand. A screen test seeds the history, makes a model over it,
 * acts and compares. The store changes asynchronously, so a test waits for the task or for a
 * signal before it looks at the result.
 */
#include "Assistant/AssistantActionExecutor.h"
#include "Stores/AskHistory.h"
#include "Views/Screens/Ask/AskScreenModel.h"

#include "support/FakePasteboard.h"
#include "support/FakeWorkspace.h"
#include "support/ManualContinuousTimer.h"
#include "support/TestEntry.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

#include <qcoro/qcorotask.h>

namespace AskScreenModelTests {

using namespace quorvik;
using quorvik::test::FakePasteboard;
using quorvik::test::FakeWorkspace;
using quorvik::test::ManualContinuousTimer;

namespace {

// Serves both as the base of the entries' times and as the model's clock, so an entry made 120
// seconds ago reads "2m ago" however slowly the test runs.
const QDateTime now = QDateTime::fromMSecsSinceEpoch(1'800'000'000'000, Qt::UTC);

// Each call makes a fresh random id, so entries with equal texts stay distinct. Sources and the
// action link are left empty; a test that needs them sets them on the result.
AskHistoryEntry entry(const QString& question, const QString& answer, qint64 secondsAgo = 0,
    AskHistoryEntry::Kind kind = AskHistoryEntry::Kind::answer)
{
    return AskHistoryEntry { QUuid::createUuid(), now.addSecs(-secondsAgo), question, answer, kind, {}, {} };
}

} // namespace

class tst_AskScreenModel : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    FakePasteboard m_pasteboard;
    FakeWorkspace m_workspace;
    // Takes m_workspace by its constructor, so it has to be declared after it: members are built
    // in the order of declaration.
    AssistantActionExecutor m_executor { m_workspace };
    // Made anew in init() and dropped in cleanup(). Models get a plain pointer to it, so none may
    // outlive the test function that made it.
    std::unique_ptr<AskHistory> m_history;
    // Borrowed: each timer belongs to whoever asked for it, so a pointer here is good only while
    // that owner keeps the timer.
    std::vector<ManualContinuousTimer*> m_timers;

    std::unique_ptr<AskScreenModel> makeModel()
    {
        AskScreenModel::Services services;
        services.history = m_history.get();
        services.executor = &m_executor;
        services.pasteboard = &m_pasteboard;
        services.now = [] { return now; };
        services.makeTimer = [this] {
            auto timer = std::make_unique<ManualContinuousTimer>();
            // The raw pointer is noted before ownership passes to the caller, so that a test can
            // fire the timer itself.
            m_timers.push_back(timer.get());
            return timer;
        };
        return std::make_unique<AskScreenModel>(std::move(services));
    }
    // Entries are given oldest first; the history lists the newest first.
    void seed(const QList<AskHistoryEntry>& entries)
    {
        // Each add is finished before the next begins, which keeps the given order.
        for (const AskHistoryEntry& e : entries)
            QVERIFY(QCoro::waitFor(m_history->add(e)));
    }
    static QString roleOf(AskScreenModel& model, int row, AskHistoryListModel::Role role)
    {
        return model.history()->data(model.history()->index(row), role).toString();
    }

private slots:
    void init()
    {
        m_history = std::make_unique<AskHistory>(
            500, [this](const QString& user) { return m_dir.filePath(user + QStringLiteral(".sqlite")); });
        // m_dir lives as long as the whole test object, so under a fixed user name a test could
        // find the entries of the one before. A name made from the current time gives a new
        // database file.
        m_history->switchTo(QStringLiteral("u") + QString::number(QDateTime::currentMSecsSinceEpoch()));
        m_pasteboard.item = {};
        m_workspace.opened.clear();
        m_timers.clear();
    }
    void cleanup() { m_history.reset(); }

    void listsRowsNewestFirst()
    {
        seed({ entry("old", "## Plan\n- **a**\n- b", 120),
            entry("new", "Go [here](https://x.example)", 5, AskHistoryEntry::Kind::action) });
        auto model = makeModel();
        QCOMPARE(model->history()->rowCount(), 2);
        QCOMPARE(roleOf(*model, 0, AskHistoryListModel::questionRole), "new");
        // An action's preview starts with "Opened", and a link is reduced to its title. Headings,
        // bold and list marks go too: "## Plan\n- **a**\n- b" reads "Plan a b" in the other row.
        QCOMPARE(roleOf(*model, 0, AskHistoryListModel::previewRole), "Opened \u00B7 Go here");
        QCOMPARE(roleOf(*model, 0, AskHistoryListModel::relativeTimeRole), "5s ago");
        QCOMPARE(roleOf(*model, 1, AskHistoryListModel::previewRole), "Plan a b");
        QCOMPARE(roleOf(*model, 1, AskHistoryListModel::relativeTimeRole), "2m ago");
    }

    void countsEntries_data()
    {
        QTest::addColumn<int>("entries");
        QTest::addColumn<QString>("label");
        QTest::newRow("none") << 0 << "0 entries";
        QTest::newRow("one") << 1 << "1 entry";
        QTest::newRow("two") << 2 << "2 entries";
    }
    void countsEntries()
    {
        QFETCH(int, entries);
        QFETCH(QString, label);
        for (int i = 0; i < entries; ++i)
            seed({ entry(QString::number(i), "a") });
        auto model = makeModel();
        QCOMPARE(model->history()->countLabel(), label);
    }

    void opensAndClosesAnEntry()
    {
        const AskHistoryEntry first = entry("q1", "a1", 10), second = entry("q2", "a2", 5);
        seed({ first, second });
        auto model = makeModel();
        QCOMPARE(model->detail(), nullptr);
        model->openEntry(first.id.toString());
        QVERIFY(model->detail());
        QCOMPARE(model->detail()->question(), "q1");
        model->back();
        QCOMPARE(model->detail(), nullptr);
        // A well-formed id that is not in the history opens nothing. It comes after back(), since
        // an entry still open would hide the result.
        model->openEntry(QUuid::createUuid().toString());
        QCOMPARE(model->detail(), nullptr);
    }

    // The detail closes before the store has answered; the row goes when it has.
    void deletingClosesAtOnce()
    {
        const AskHistoryEntry kept = entry("kept", "a", 10), gone = entry("gone", "b", 5);
        seed({ kept, gone });
        auto model = makeModel();
        model->openEntry(gone.id.toString());
        QSignalSpy removed(model->history(), &AskHistoryListModel::rowsRemoved);
        model->deleteOpenEntry();
        QCOMPARE(model->detail(), nullptr);
        // The event loop has not run since the call, so both rows are still listed. Waiting for
        // anything before this check would spoil it.
        QCOMPARE(model->history()->rowCount(), 2);
        QVERIFY(removed.wait());
        QCOMPARE(model->history()->rowCount(), 1);
        QCOMPARE(roleOf(*model, 0, AskHistoryListModel::questionRole), "kept");
    }

    void aClearedHistoryClosesTheDetail()
    {
        const AskHistoryEntry e = entry("q", "a");
        seed({ e });
        auto model = makeModel();
        model->openEntry(e.id.toString());
        // Set up after openEntry(), so the one change counted is the closing and not the opening.
        QSignalSpy closed(model.get(), &AskScreenModel::detailChanged);
        // Called on the store and not on the model, which therefore has to notice the change by
        // itself.
        QCoro::waitFor(m_history->clearAll());
        QCOMPARE(closed.count(), 1);
        QCOMPARE(model->detail(), nullptr);
    }

    void clearingAsksFirst()
    {
        auto empty = makeModel();
        // With nothing listed there is nothing to confirm, so the request is dropped.
        empty->requestClear();
        QVERIFY(!empty->confirmingClear());

        seed({ entry("q", "a") });
        auto model = makeModel();
        model->requestClear();
        QVERIFY(model->confirmingClear());
        model->cancelClear();
        QVERIFY(!model->confirmingClear());
        QCOMPARE(m_history->entries().size(), 1);

        model->requestClear();
        // Listens before confirmClear(), so the change cannot slip by. The question closes at
        // once, the entries go later.
        QSignalSpy changed(m_history.get(), &AskHistory::entriesChanged);
        model->confirmClear();
        QVERIFY(!model->confirmingClear());
        QVERIFY(changed.wait());
        QCOMPARE(model->history()->count(), 0);
        QCOMPARE(model->history()->countLabel(), "0 entries");
    }

    void detailTextsFollowTheKind_data()
    {
        QTest::addColumn<AskHistoryEntry::Kind>("kind");
        QTest::addColumn<QStringList>("texts"); // meta line, title, copy, section label, type
        QTest::newRow("answer") << AskHistoryEntry::Kind::answer
                                << QStringList { "answer", "Answer Details", "Copy Answer", "Answer", "Answer" };
        QTest::newRow("action") << AskHistoryEntry::Kind::action
                                << QStringList { "action", "Action Details", "Copy", "Result", "Action" };
    }
    void detailTextsFollowTheKind()
    {
        QFETCH(AskHistoryEntry::Kind, kind);
        QFETCH(QStringList, texts);
        // Only texts are read here, so no pasteboard, executor or timer factory is needed.
        const AskHistoryDetailModel detail(entry("q", "a", 0, kind), nullptr, nullptr, {});
        // The outer parentheses keep the macro from taking the commas inside the braces as
        // argument separators.
        QCOMPARE((QStringList { detail.kindLine(), detail.titleLine(), detail.copyTitle(), detail.answerLabel(),
                     detail.typeValue() }),
            texts);
    }

    void detailCountsAndLinks()
    {
        AskHistoryEntry e = entry("q", "# Title\n- a\n- b");
        e.sources
            = { { "Docs", QUrl("https://docs.example/a") }, { "Look-alike", QUrl("https://b\u00FCcher.example/") } };
        e.actionURL = QUrl("mailto:someone@example.com");
        const AskHistoryDetailModel detail(e, nullptr, nullptr, {});
        QCOMPARE(detail.charactersValue(), "13");
        QCOMPARE(detail.sourcesValue(), "2");
        QCOMPARE(detail.sources().at(0).host, "docs.example");
        // The host is given in its ASCII form, so a letter that only resembles another shows up as
        // "xn--".
        QCOMPARE(detail.sources().at(1).host, "xn--bcher-kva.example");
        const std::optional<AskLink> opened = detail.opened();
        QVERIFY(opened);
        // A mailto link has no host, so the whole address serves as its title.
        QCOMPARE(opened->title, "mailto:someone@example.com");
        QCOMPARE(opened->host, "");
        QCOMPARE(AskHistoryDetailModel(entry("q", ""), nullptr, nullptr, {}).charactersValue(), "0");
        QVERIFY(!AskHistoryDetailModel(entry("q", ""), nullptr, nullptr, {}).opened());
    }

    void writesTheDateInFull()
    {
        // Holds the current default locale, which is process-wide and has to be put back for the
        // tests that follow.
        const QLocale saved;
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        const QDateTime local(QDate(2026, 3, 5), QTime(15, 7));
        QCOMPARE(AskHistoryDetailModel::fullDate(local), "Mar 5, 2026 \u00B7 3:07 PM");
        QLocale::setDefault(saved);
    }

    // Each copy arms its own reset; the first one due ends "Copied".
    void copiesThePlainAnswer()
    {
        AskHistoryDetailModel detail(entry("q", "# Title\n- a\n- b"), &m_pasteboard, &m_executor, [this] {
            auto timer = std::make_unique<ManualContinuousTimer>();
            m_timers.push_back(timer.get());
            return timer;
        });
        detail.copy();
        QCOMPARE(m_pasteboard.string(), std::optional<QString>("Title\n\u2022 a\n\u2022 b"));
        QCOMPARE(m_pasteboard.item.size(), 1);
        QCOMPARE(detail.copyTitle(), "Copied");
        detail.copy();
        QCOMPARE(m_timers.size(), size_t(2));
        QCOMPARE(m_timers.at(0)->interval, std::chrono::milliseconds(1500));
        // Fired by hand, so nothing waits for the 1500 ms. The second timer then finds the title
        // already reset and changes nothing.
        m_timers.at(0)->elapse();
        QCOMPARE(detail.copyTitle(), "Copy Answer");
        m_timers.at(1)->elapse();
        QCOMPARE(detail.copyTitle(), "Copy Answer");
    }

    void opensOnlyWebLinks_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("opens");
        QTest::newRow("https") << "https://docs.example/a" << true;
        QTest::newRow("http") << "http://docs.example/a" << true;
        QTest::newRow("file") << "file:///etc/passwd" << false;
        QTest::newRow("smb") << "smb://h/s" << false;
        QTest::newRow("javascript") << "javascript:alert(1)" << false;
        QTest::newRow("user info") << "https://u@docs.example/" << false;
    }
    void opensOnlyWebLinks()
    {
        QFETCH(QString, url);
        QFETCH(bool, opens);
        AskHistoryDetailModel detail(entry("q", "a"), nullptr, &m_executor, {});
        QCOMPARE(detail.openLink(url), opens);
        // The return value alone would not show that a refused link stayed unopened, so the
        // workspace is asked as well. init() empties its list before each row.
        QCOMPARE(m_workspace.opened.size(), opens ? 1 : 0);
    }
};

QUORVIK_TEST_GUILESS_MAIN(tst_AskScreenModel)

} // namespace AskScreenModelTests

#include "tst_AskScreenModel.moc"
