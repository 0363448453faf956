// The selection rewrite and the failed clean-up's retry on the real desktop: the
// program's own container over the session's clipboard, XTest keystrokes, window focus
// and accessibility bus, the History database on disk and the test backend; the text
// goes into the paste test program's field.
#include "Account/AuthRecords.h"
#include "App/FakePlatformRoles.h"
#include "App/ServiceContainer.h"
#include "Config/UserDefaults.h"
#include "Linux/AtSpi/AtSpiAccessibilityReader.h"
#include "Linux/Desktop/DesktopWorkspace.h"
#include "Linux/X11/X11AccessibilityStatus.h"
#include "Linux/X11/X11KeystrokeSender.h"
#include "Linux/X11/X11Pasteboard.h"
#include "Stores/ClipboardHistory.h"
#include "Stores/SQLiteConnection.h"
#include "Stores/StoredUUID.h"
#include "Utilities/FireAndForget.h"
#include "Utilities/UserDataPaths.h"
#include "support/PasteTargetProcess.h"
#include "support/TestBackend.h"
#include "support/TestEntry.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

#include <sqlite3.h>

namespace PipelineSideRoadsDesktopTests {

using namespace quorvik;
using namespace quorvik::test;

namespace {

const QString user = QStringLiteral("user-a");
const QString rewritePath = QStringLiteral("/functions/v1/rewrite");
const QString cleanupPath = QStringLiteral("/functions/v1/cleanup");

// A JSON Web Token valid for an hour (the signature is junk).
QString jwt()
{
    const QByteArray payload
        = QByteArray("{\"exp\":") + QByteArray::number(QDateTime::currentDateTimeUtc().toSecsSinceEpoch() + 3600) + "}";
    return QStringLiteral("eyJhbGciOiJIUzI1NiJ9.")
        + QString::fromLatin1(payload.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals))
        + QStringLiteral(".c2ln");
}

AuthUser signedInUser()
{
    AuthUser account;
    account.id = user;
    account.email = QStringLiteral("a@example.com");
    return account;
}

// The History rows on disk, oldest first, as "id|text|source|ai_processed".
QStringList historyRows()
{
    QStringList rows;
    auto db = SQLiteConnection::open(UserDataPaths::clipboardStoreURL(user));
    if (!db)
        return { QStringLiteral("open failed") };
    auto statement = db->prepare(
        "SELECT id, text, source_bundle_id, ai_processed FROM entries ORDER BY created_at", QStringLiteral("read"));
    if (!statement)
        return { QStringLiteral("no entries table") };
    while (statement->step() == SQLITE_ROW)
        rows << QStringList { statement->columnText(0).value_or(QString()),
            statement->columnText(1).value_or(QString()), statement->columnText(2).value_or(QString()),
            QString::number(statement->columnInt64(3)) }
                    .join('|');
    return rows;
}

QString row(const QUuid& id, const QString& text, const QString& source, bool aiProcessed)
{
    return QStringList { StoredUUID::text(id), text, source, aiProcessed ? QStringLiteral("1") : QStringLiteral("0") }
        .join('|');
}

// The clean-up's answer turning `raw` into `cleaned`, verified.
ScriptedReply verifiedCleanup(const QString& raw, const QString& cleaned)
{
    return ScriptedReply::json(200,
        QJsonObject { { "text", cleaned }, { "raw", raw }, { "cleaned", true }, { "ai_succeeded", true },
            { "finish_reason", "stop" }, { "truncated", false }, { "integrity_verified", true },
            { "no_content", false } });
}

// The program's container with the desktop's own clipboard, keystrokes, focus and
// accessibility reader, every other role a fake, its data in a home of its own and its
// services on the test backend.
struct DesktopContainer {
    QTemporaryDir home;
    TestBackend backend;
    FakePlatform platform;
    std::unique_ptr<UserDefaults> defaults = UserDefaults::makeTemporary();
    Pasteboard* pasteboard = nullptr;
    // Every state the indicator took, in order; outlives the container, which may
    // present one more while it goes.
    QList<IndicatorState> shown;
    std::unique_ptr<ServiceContainer> container;

    explicit DesktopContainer(bool signedIn)
    {
        qputenv("XDG_DATA_HOME", home.filePath(QStringLiteral("data")).toUtf8());
        backend.installAsBackend();
        backend.route("GET", QStringLiteral("/functions/v1/usage"), ScriptedReply::json(500, QByteArray("{}")));
        backend.route("GET", QStringLiteral("/rest/v1/vocabulary_terms"), ScriptedReply::json(200, QByteArray("[]")));
        if (signedIn)
            platform.keychain.items.insert(QStringLiteral("auth_session_v2"),
                QString::fromUtf8(
                    StoredSession { jwt(), QStringLiteral("refresh"), QStringLiteral("password"), signedInUser() }
                        .encoded()));
        PlatformRoles roles = platform.roles();
        roles.workspace = std::make_unique<DesktopWorkspace>();
        auto clipboard = std::make_unique<X11Pasteboard>();
        pasteboard = clipboard.get();
        roles.pasteboard = std::move(clipboard);
        roles.keystrokes = std::make_unique<X11KeystrokeSender>();
        roles.accessibilityReader = std::make_unique<AtSpiAccessibilityReader>();
        roles.accessibilityStatus = [] { return X11AccessibilityStatus::current(); };
        container = std::make_unique<ServiceContainer>(std::move(roles), *defaults);
        IndicatorController* indicator = &container->indicator();
        QObject::connect(indicator, &IndicatorController::stateChanged, indicator,
            [this, indicator] { shown << indicator->state(); });
    }

    RecordingPipeline& pipeline() const { return container->pipeline(); }
    std::optional<QString> frontmostID() const
    {
        const auto front = container->workspace().frontmostApplication();
        return front ? front->id : std::nullopt;
    }
    bool idle() const { return pipeline().state() == RecordingPipeline::PipelineState::idle; }
};

} // namespace

class tst_PipelineSideRoadsDesktop : public QObject {
    Q_OBJECT
private:
    // The target with the focus, its line edit holding `text` (all of it selected), the
    // clipboard holding "X" as the target put it there.
    bool startTarget(DesktopContainer& h, const QString& text)
    {
        target = std::make_unique<PasteTargetProcess>(QStringLiteral(QUORVIK_PASTE_TARGET));
        if (!target->start() || target->ask("own text/plain=" + QByteArray("X").toBase64()) != "ok"
            || !target->setField(text))
            return false;
        return QTest::qWaitFor(
            [&] {
                const auto front = h.container->workspace().frontmostApplication();
                return front && front->processID == target->pid() && h.pasteboard->string() == QStringLiteral("X");
            },
            10000);
    }

private slots:
    void cleanup() { target.reset(); }

    void rewriteReplacesTheSelectionAndGivesTheClipboardBack()
    {
        DesktopContainer h(true);
        h.backend.route("POST", rewritePath, ScriptedReply::json(200, QByteArray(R"({"text":"the cat"})")));
        QVERIFY2(startTarget(h, QStringLiteral("teh cat")), "the paste target did not come up with the focus");
        const std::optional<QString> source = h.frontmostID();
        QVERIFY(source);

        // The rewrite key, as the hotkey service delivers it.
        h.container->hotkeyService().onRewriteSelection();
        QTRY_COMPARE_WITH_TIMEOUT(target->fieldOnly(), QStringLiteral("the cat"), 10000);
        QElapsedTimer sincePaste;
        sincePaste.start();
        QTRY_COMPARE_WITH_TIMEOUT(target->clipboard(QStringLiteral("text/plain")), QByteArray("X"), 1000);
        QVERIFY2(sincePaste.elapsed() <= 1000, qPrintable(QString::number(sincePaste.elapsed())));
        QTRY_VERIFY_WITH_TIMEOUT(h.idle(), 5000);

        const auto requests = h.backend.requests("POST", rewritePath);
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests.at(0).json().value("text").toString(), QStringLiteral("teh cat"));
        QCOMPARE(requests.at(0).json().value("style").toString(), QStringLiteral("natural"));
        const QStringList rows = historyRows();
        QCOMPARE(rows.size(), 1);
        QVERIFY2(
            rows.at(0).endsWith(QStringLiteral("|the cat|") + *source + QStringLiteral("|1")), qPrintable(rows.at(0)));
        QVERIFY(h.shown.contains(IndicatorState::simple(IndicatorState::Kind::done)));
    }

    void signedOutRewriteTouchesNothing()
    {
        DesktopContainer h(false);
        QVERIFY2(startTarget(h, QStringLiteral("teh cat")), "the paste target did not come up with the focus");
        const std::int64_t changes = h.pasteboard->changeCount();

        h.container->hotkeyService().onRewriteSelection();
        QTRY_VERIFY(h.shown.contains(IndicatorState::simple(IndicatorState::Kind::signInRequired)));

        QVERIFY(h.idle());
        QVERIFY(h.backend.requests().isEmpty());
        QCOMPARE(h.pasteboard->changeCount(), changes);
        QCOMPARE(target->fieldOnly(), QStringLiteral("teh cat"));
        QCOMPARE(target->clipboard(QStringLiteral("text/plain")), QByteArray("X"));
        QVERIFY(!h.shown.contains(IndicatorState::simple(IndicatorState::Kind::processing)));
    }

    // A dictation whose clean-up failed was pasted raw after what the field held; the
    // indicator's retry control runs the clean-up again, which verifies now.
    void cleanupRetryAfterARawPaste_data()
    {
        QTest::addColumn<bool>("focusMoves");
        QTest::newRow("the raw text replaced in place") << false;
        QTest::newRow("focus in another program: the result panel") << true;
    }
    void cleanupRetryAfterARawPaste()
    {
        QFETCH(bool, focusMoves);
        const QString raw = QStringLiteral("so i went to the store");
        const QString cleaned = QStringLiteral("So I went to the store.");
        const QString before = QStringLiteral("Notes: ");
        DesktopContainer h(true);
        QVERIFY2(startTarget(h, before), "the paste target did not come up with the focus");
        QCOMPARE(target->ask("caret " + QByteArray::number(before.size())), "ok");
        const std::optional<QString> source = h.frontmostID();
        QVERIFY(source);

        const QUuid id = QUuid::createUuid();
        const auto kept = QCoro::waitFor(h.pipeline().recovery().keepUnverifiedTranscriptInHistory(
            CaptureRecord {}, { .text = raw, .source = source, .historyID = id, .pasteRaw = true }));
        QVERIFY(kept && kept->eventPosted);
        QTRY_COMPARE_WITH_TIMEOUT(target->fieldOnly(), before + raw, 10000);
        QCOMPARE(h.shown.last(), IndicatorState::simple(IndicatorState::Kind::cleanupFailed));
        QCOMPARE(historyRows(), QStringList { row(id, raw, *source, false) });

        // Another program (the target under a name of its own) takes the focus, its field
        // holding the same text with the caret after it: the raw text is not selected there.
        QTemporaryDir bin;
        std::unique_ptr<PasteTargetProcess> other;
        if (focusMoves) {
            const QString program = bin.filePath(QStringLiteral("other_program"));
            QVERIFY(QFile::link(QStringLiteral(QUORVIK_PASTE_TARGET), program));
            other = std::make_unique<PasteTargetProcess>(program);
            QVERIFY2(other->start(), "the other program did not come up with the focus");
            QVERIFY(other->setField(before + raw));
            QCOMPARE(other->ask("caret " + QByteArray::number((before + raw).size())), "ok");
            QTRY_VERIFY_WITH_TIMEOUT(h.container->workspace().frontmostApplication()
                    && h.container->workspace().frontmostApplication()->processID == other->pid(),
                5000);
            QVERIFY(h.frontmostID() && h.frontmostID() != source);
        }
        h.backend.route("POST", cleanupPath, verifiedCleanup(raw, cleaned));
        // The raw paste's clipboard has been given back: from here on, any change is the retry's.
        QTRY_VERIFY_WITH_TIMEOUT(!h.container->pasteService().hasPendingRestore(), 5000);
        const std::int64_t changes = h.pasteboard->changeCount();
        const int shownBefore = int(h.shown.size());
        // The indicator's retry control, as the container wired it.
        h.container->indicator().onCleanupRetry();
        QTRY_VERIFY_WITH_TIMEOUT(!h.pipeline().failedCleanupOffer(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(h.idle(), 5000);

        const auto requests = h.backend.requests("POST", cleanupPath);
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests.at(0).json().value("text").toString(), raw);
        QCOMPARE(historyRows(), QStringList { row(id, cleaned, *source, true) });
        const QList<IndicatorState> retryShown = h.shown.mid(shownBefore);
        if (focusMoves) {
            // Nothing was selected or pasted in the other program; the raw text stays.
            QVERIFY(retryShown.contains(IndicatorState::result(cleaned, true)));
            QCOMPARE(h.pasteboard->changeCount(), changes);
            QCOMPARE(other->fieldOnly(), before + raw);
            QCOMPARE(target->fieldOnly(), before + raw);
        } else {
            QVERIFY(retryShown.contains(IndicatorState::simple(IndicatorState::Kind::done)));
            QVERIFY(!retryShown.contains(IndicatorState::result(cleaned, true)));
            QTRY_COMPARE_WITH_TIMEOUT(target->fieldOnly(), before + cleaned, 5000);
            // And the clipboard is given back.
            QTRY_VERIFY_WITH_TIMEOUT(!h.container->pasteService().hasPendingRestore(), 5000);
            QCOMPARE(target->clipboard(QStringLiteral("text/plain")), QByteArray("X"));
        }
    }

    // The clean-up's retry pastes into a target that fetches the text late: History takes
    // the cleaned text only once the target has fetched it (its fetch waits on the display
    // server and our clipboard's owner, which History's write would compete with), and
    // has it on disk then. The queued copy keeps the dictation meanwhile.
    void historyTakesThePastedTextOnceTheTargetHasFetchedIt()
    {
        const QString raw = QStringLiteral("so i went to the store");
        const QString cleaned = QStringLiteral("So I went to the store.");
        DesktopContainer h(true);
        QVERIFY2(startTarget(h, QString()), "the paste target did not come up with the focus");
        const std::optional<QString> source = h.frontmostID();
        QVERIFY(source);
        // The raw text, kept in History, finds no field (the focus is on a button): the
        // retry is the paste.
        QCOMPARE(target->ask("focus button"), "ok");
        const QUuid id = QUuid::createUuid();
        const auto kept = QCoro::waitFor(h.pipeline().recovery().keepUnverifiedTranscriptInHistory(
            CaptureRecord {}, { .text = raw, .source = source, .historyID = id, .pasteRaw = true }));
        QVERIFY(kept && !kept->eventPosted);
        QCOMPARE(historyRows(), QStringList { row(id, raw, *source, false) });
        QVERIFY(h.pipeline().failedCleanupOffer());
        QCOMPARE(target->ask("focus line"), "ok");
        h.backend.route("POST", cleanupPath, verifiedCleanup(raw, cleaned));
        QCOMPARE(target->ask("lazy 1200"), "ok");
        int changes = 0;
        bool beforeTheFetch = false;
        QObject::connect(
            &h.container->clipboardHistory(), &ClipboardHistory::entriesChanged, &h.container->clipboardHistory(), [&] {
                ++changes;
                beforeTheFetch |= h.pasteboard->fetchPending();
            });

        h.container->indicator().onCleanupRetry();
        QTRY_COMPARE_WITH_TIMEOUT(target->fieldOnly(), cleaned, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!h.pipeline().failedCleanupOffer(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(h.idle(), 5000);
        QVERIFY(changes > 0);
        QVERIFY2(!beforeTheFetch, "History took the text while the target had yet to fetch it");
        QCOMPARE(historyRows(), QStringList { row(id, cleaned, *source, true) });
        QCOMPARE(target->ask("lazy 0"), "ok");
    }

private:
    std::unique_ptr<PasteTargetProcess> target;
};

QUORVIK_TEST_MAIN(tst_PipelineSideRoadsDesktop)

} // namespace PipelineSideRoadsDesktopTests

#include "tst_PipelineSideRoadsDesktop.moc"
