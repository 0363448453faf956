// The retry of saved captures over the real pending folder, the real History database
// and the transcription and clean-up clients talking to the test backend.
#include "Stores/ClipboardStore.h"

#include "support/FileSizeLimit.h"
#include "support/StoresPipeline.h"
#include "support/TestEntry.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

namespace PipelinePendingRetryStoresTests {

using namespace quorvik;
using namespace quorvik::test;

namespace {

const QString transcribePath = StoresPipeline::transcribePath;
const QString cleanupPath = StoresPipeline::cleanupPath;
const QString raw = QStringLiteral("so i went to the store");
const QString cleaned = QStringLiteral("So I went to the store.");
const QString app = QStringLiteral("org.example.Editor");
const QByteArray audio = QByteArray("RIFF") + QByteArray(4, '\0') + QByteArray("WAVE") + QByteArray(40000, 'a');

QJsonObject verifiedAnswer()
{
    return { { "text", cleaned }, { "raw", raw }, { "engine", "cloud" }, { "cleaned", true }, { "ai_succeeded", true },
        { "finish_reason", "stop" }, { "truncated", false }, { "integrity_verified", true } };
}

enum class Start {
    acceptedText,
    savedHistoryText,
    audioOnly,
    unreadableAudio,
    fifoAudio,
    shortAudio,
    missingAudio,
    draftMark
};

struct Folder {
    QTemporaryDir dir;
};

// The pipeline over the stores of one temporary folder.
struct Fixture : Folder, StoresPipeline {
    Fixture()
        : StoresPipeline(dir.path())
    {
    }

    PendingItem save(const QByteArray& bytes = audio)
    {
        DictationProcessingPolicy policy;
        policy.cleanupRequested = true;
        auto saved = QCoro::waitFor(
            pending.save(bytes, TranscriptionAudioFormat::wav, 5000, app, policy, QUuid::createUuid()));
        return saved ? *saved : PendingItem {};
    }
    void retry(const QUuid& id)
    {
        const std::optional<QSet<QUuid>> ids = QSet<QUuid> { id };
        QCoro::waitFor(pipeline->retryPending(ids));
    }
    QStringList pendingFiles() const
    {
        return QDir(dir.filePath(QStringLiteral("pending")))
            .entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
    }
    // The rows as a new connection reads them from the file.
    QList<ClipboardEntry> rows() const
    {
        const auto store = ClipboardStore::open(dir.filePath(QStringLiteral("clipboard.sqlite")));
        if (!store)
            return {};
        return store->loadAll().value_or(QList<ClipboardEntry> {});
    }
};

} // namespace

class tst_PipelinePendingRetryStores : public QObject {
    Q_OBJECT
private slots:
    void eachStartingPoint_data()
    {
        QTest::addColumn<Start>("start");
        QTest::addColumn<bool>("itemGone");
        QTest::addColumn<QString>("rowText"); // null: no row
        QTest::addColumn<bool>("rowAIProcessed");
        QTest::addColumn<int>("transcribeRequests");
        QTest::addColumn<int>("cleanupRequests");
        QTest::addColumn<IndicatorState>("shown");

        const IndicatorState done = IndicatorState::simple(IndicatorState::Kind::done);
        const IndicatorState oneFailed = IndicatorState::error(QStringLiteral("1 still failed"));
        QTest::newRow("accepted text") << Start::acceptedText << true << QStringLiteral("Kept earlier.") << true << 0
                                       << 0 << IndicatorState::result(QStringLiteral("Kept earlier."), true);
        QTest::newRow("saved History text") << Start::savedHistoryText << true << cleaned << true << 0 << 1 << done;
        QTest::newRow("audio only") << Start::audioOnly << true << cleaned << true << 1 << 0 << done;
        QTest::newRow("unreadable audio")
            << Start::unreadableAudio << false << QString() << false << 0 << 0 << oneFailed;
        // A FIFO in the audio's place would block the reader for ever.
        QTest::newRow("FIFO for audio") << Start::fifoAudio << false << QString() << false << 0 << 0 << oneFailed;
        // As at the capture's stop, a recording without audio is not sent.
        QTest::newRow("too short to send") << Start::shortAudio << false << QString() << false << 0 << 0 << oneFailed;
        QTest::newRow("missing audio") << Start::missingAudio << true << QString() << false << 0 << 0
                                       << IndicatorState::notice(QStringLiteral("Recording missing — removed"));
        QTest::newRow("draft mark") << Start::draftMark << true << cleaned << true << 1 << 0 << done;
    }
    void eachStartingPoint()
    {
        QFETCH(Start, start);
        QFETCH(bool, itemGone);
        QFETCH(QString, rowText);
        QFETCH(bool, rowAIProcessed);
        QFETCH(IndicatorState, shown);

        Fixture f;
        f.backend.route("POST", transcribePath, ScriptedReply::json(200, verifiedAnswer()));
        f.backend.route("POST", cleanupPath,
            ScriptedReply::json(200,
                QJsonObject { { "text", cleaned }, { "raw", raw }, { "cleaned", true }, { "ai_succeeded", true },
                    { "finish_reason", "stop" }, { "truncated", false }, { "integrity_verified", true } }));
        const PendingItem item = f.save(start == Start::shortAudio ? audio.left(150) : audio);
        QVERIFY(!item.id.isNull());
        QCOMPARE(f.pendingFiles().size(), 2);

        switch (start) {
        case Start::acceptedText:
            QVERIFY(QCoro::waitFor(f.pending.recordAccepted(item.id, QStringLiteral("Kept earlier."), true)));
            break;
        case Start::savedHistoryText:
            QVERIFY(QCoro::waitFor(f.history.add(item.id, raw, app, std::nullopt, false, std::nullopt)));
            break;
        case Start::draftMark:
            QVERIFY(QCoro::waitFor(
                f.history.add(item.id, QStringLiteral("so i went"), app, std::nullopt, false, std::nullopt)));
            QVERIFY(QCoro::waitFor(f.pending.markHistoryTextDraft(item.id)));
            break;
        case Start::unreadableAudio:
            // Root reads any file, so the audio's place holds a directory instead.
            QVERIFY(QFile::remove(item.audioURL));
            QVERIFY(QDir().mkdir(item.audioURL));
            break;
        case Start::fifoAudio:
            QVERIFY(QFile::remove(item.audioURL));
            QCOMPARE(::mkfifo(QFile::encodeName(item.audioURL).constData(), 0600), 0);
            break;
        case Start::missingAudio:
            QVERIFY(QFile::remove(item.audioURL));
            break;
        case Start::shortAudio:
        case Start::audioOnly:
            break;
        }

        f.retry(item.id);

        QCOMPARE(f.pipeline->state(), RecordingPipeline::PipelineState::idle);
        QCOMPARE(*f.indicator.last(), shown);
        QTEST(int(f.backend.requests("POST", transcribePath).size()), "transcribeRequests");
        QTEST(int(f.backend.requests("POST", cleanupPath).size()), "cleanupRequests");
        const QList<ClipboardEntry> rows = f.rows();
        if (rowText.isNull()) {
            QVERIFY(rows.isEmpty());
        } else {
            QCOMPARE(rows.size(), 1);
            QCOMPARE(rows.first().id, item.id);
            QCOMPARE(rows.first().text, rowText);
            QCOMPARE(rows.first().aiProcessed, rowAIProcessed);
            QCOMPARE(rows.first().sourceBundleID, std::optional(app));
        }

        // What a fresh look at the folder finds.
        PendingTranscriptions reread(f.dir.filePath(QStringLiteral("pending")));
        reread.rescan();
        if (itemGone) {
            QCOMPARE(f.pendingFiles(), QStringList {});
            QVERIFY(f.pending.items().isEmpty());
            QVERIFY(reread.items().isEmpty());
        } else {
            QCOMPARE(f.pendingFiles().size(), 2); // the audio's place and the sidecar
            const QString reason = start == Start::shortAudio ? QStringLiteral("The recording holds no audio")
                                                              : QStringLiteral("Couldn't read the pending recording");
            QCOMPARE(f.pending.items().size(), 1);
            QCOMPARE(f.pending.items().first().attempts, 1);
            QCOMPARE(f.pending.items().first().lastError, std::optional(reason));
            // No plain file in the audio's place: not listed again, and left as it is.
            QCOMPARE(reread.items().size(), start == Start::shortAudio ? 1 : 0);
            for (const PendingItem& again : reread.items())
                QCOMPARE(again, f.pending.items().first());
        }
        if (start == Start::audioOnly || start == Start::draftMark) {
            // The transcribed capture keeps its recording with its History row.
            QTRY_VERIFY(f.history.audioURL(item.id).has_value());
            QCOMPARE(f.paste.pasted, QStringList { cleaned });
        }
    }

    // A retry that fails again never wipes the text History holds for the capture (a
    // live draft the user saw, an on-device text whose clean-up failed): the row keeps
    // it and gains the recording, and only then does the queued copy go.
    void aFailedRetryKeepsTheTextHistoryHolds_data()
    {
        QTest::addColumn<bool>("draft");
        QTest::newRow("live draft") << true;
        QTest::newRow("on-device text") << false;
    }
    void aFailedRetryKeepsTheTextHistoryHolds()
    {
        QFETCH(bool, draft);
        Fixture f;
        f.backend.route("POST", transcribePath, ScriptedReply::json(500, QJsonObject { { "error", "down" } }));
        f.backend.route("POST", cleanupPath, ScriptedReply::json(500, QJsonObject { { "error", "down" } }));
        const PendingItem item = f.save();
        QVERIFY(!item.id.isNull());
        const QString seen = QStringLiteral("so i went to the");
        QVERIFY(QCoro::waitFor(f.history.add(item.id, seen, app, std::nullopt, false, std::nullopt)));
        if (draft)
            QVERIFY(QCoro::waitFor(f.pending.markHistoryTextDraft(item.id)));

        f.retry(item.id);

        QCOMPARE(f.pipeline->state(), RecordingPipeline::PipelineState::idle);
        QCOMPARE(int(f.backend.requests("POST", transcribePath).size()), 1);
        const QList<ClipboardEntry> rows = f.rows();
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.first().id, item.id);
        QCOMPARE(rows.first().text, seen);
        QCOMPARE(rows.first().sourceBundleID, std::optional(app));
        QTRY_VERIFY(f.history.audioURL(item.id).has_value());
        QCOMPARE(f.pendingFiles(), QStringList {});
        QCOMPARE(f.paste.pasted, QStringList {});
    }

    // A row the user corrected in History is theirs: the retry delivers it as it stands
    // (no clean-up of it, no new transcription over it), keeps it marked as the user's,
    // and says so; a live draft the user corrected is no draft any more.
    void aRetryDeliversTheCorrectionMadeInHistory_data()
    {
        QTest::addColumn<bool>("draft");
        QTest::newRow("saved text") << false;
        QTest::newRow("live draft") << true;
    }
    void aRetryDeliversTheCorrectionMadeInHistory()
    {
        QFETCH(bool, draft);
        Fixture f;
        f.backend.route("POST", transcribePath, ScriptedReply::json(200, verifiedAnswer()));
        f.backend.route("POST", cleanupPath, ScriptedReply::json(200, verifiedAnswer()));
        const PendingItem item = f.save();
        QVERIFY(!item.id.isNull());
        QVERIFY(QCoro::waitFor(
            f.history.add(item.id, QStringLiteral("so i went"), app, std::nullopt, false, std::nullopt)));
        if (draft)
            QVERIFY(QCoro::waitFor(f.pending.markHistoryTextDraft(item.id)));
        const QString corrected = QStringLiteral("So I went to the Tate Modern.");
        QVERIFY(QCoro::waitFor(f.history.updateText(item.id, corrected)));

        f.retry(item.id);

        QCOMPARE(f.pipeline->state(), RecordingPipeline::PipelineState::idle);
        QCOMPARE(f.paste.pasted, QStringList { corrected });
        QCOMPARE(*f.indicator.last(), IndicatorState::notice(QStringLiteral("Used your edit from History")));
        QCOMPARE(int(f.backend.requests("POST", transcribePath).size()), 0);
        QCOMPARE(int(f.backend.requests("POST", cleanupPath).size()), 0);
        const QList<ClipboardEntry> rows = f.rows();
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.first().id, item.id);
        QCOMPARE(rows.first().text, corrected);
        QCOMPARE(rows.first().userEdited, true);
        QCOMPARE(rows.first().aiProcessed, false);
        QCOMPARE(f.pendingFiles(), QStringList {});
        QTRY_VERIFY(f.history.audioURL(item.id).has_value());
    }

    // A disk too full to queue the capture: the user is told so, with the folder, never
    // "No transcription received"; the capture is held in memory until it has been
    // delivered and kept, and the next retry, with room again, queues and settles it
    // (a text already pasted is filed, not pasted again).
    void aCaptureTheDiskCannotHoldIsKeptUntilItIsFiled_data()
    {
        QTest::addColumn<bool>("answered");
        QTest::newRow("request fails") << false;
        QTest::newRow("request succeeds") << true;
    }
    void aCaptureTheDiskCannotHoldIsKeptUntilItIsFiled()
    {
        QFETCH(bool, answered);
        Fixture f;
        f.backend.route("POST", transcribePath,
            answered ? ScriptedReply::json(200, verifiedAnswer())
                     : ScriptedReply::json(500, QJsonObject { { "error", "down" } }));
        f.pending.rescan();
        DictationProcessingPolicy policy;
        policy.cleanupRequested = true;
        f.recorder.captures.push_back(DictationCapture::completedBatch(audio, 5000, policy));
        {
            // No file of this process grows past 2 kB meanwhile: the queue, the database
            // and the recordings all fail to write.
            const FileSizeLimit full(2048);
            QCoro::waitFor(f.pipeline->toggleRecord());
            QCoro::waitFor(f.pipeline->toggleRecord());
            QTRY_COMPARE(f.pipeline->state(), RecordingPipeline::PipelineState::idle);
        }
        QCOMPARE(f.pendingFiles(), QStringList {});
        QCOMPARE(f.rows(), QList<ClipboardEntry> {});
        const IndicatorState shown = *f.indicator.last();
        QCOMPARE(shown.kind(), IndicatorState::Kind::error);
        QVERIFY2(shown.text().contains(f.dir.filePath(QStringLiteral("pending"))), qPrintable(shown.text()));
        for (const FakeIndicator::Shown& each : std::as_const(f.indicator.shown))
            QVERIFY(!(each.state == IndicatorState::notice(QStringLiteral("No transcription received"))));
        QCOMPARE(f.paste.pasted, answered ? QStringList { cleaned } : QStringList {});

        // Room again: the retry queues the capture it held and settles it.
        f.backend.route("POST", transcribePath, ScriptedReply::json(200, verifiedAnswer()));
        QCoro::waitFor(f.pipeline->retryPending(std::nullopt));
        QCOMPARE(f.pipeline->state(), RecordingPipeline::PipelineState::idle);
        QCOMPARE(int(f.backend.requests("POST", transcribePath).size()), answered ? 1 : 2);
        QCOMPARE(f.paste.pasted, QStringList { cleaned });
        const QList<ClipboardEntry> rows = f.rows();
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.first().text, cleaned);
        QCOMPARE(f.pendingFiles(), QStringList {});
        if (!answered) // transcribed now, it is kept with its recording
            QTRY_VERIFY(f.history.audioURL(rows.first().id).has_value());
    }

    // A delivered final whose queued copy can't be removed keeps the delivered text on
    // that copy: a later retry files it again and never pastes it a second time.
    void aDeliveredFinalLeftQueuedIsNotPastedAgain()
    {
        Fixture f;
        QCoreApplication::processEvents(); // the attach's rescan, before the folder is changed
        const PendingItem item = f.save();
        QVERIFY(!item.id.isNull());
        // Root may delete from a read-only folder, but not a folder in the audio's place.
        QVERIFY(QFile::remove(item.audioURL));
        QVERIFY(QDir().mkpath(item.audioURL + QStringLiteral("/inside")));
        DictationProcessingPolicy policy;
        policy.cleanupRequested = true;
        const DictationCapture capture = DictationCapture::completedBatch(audio, 5000, policy);
        CaptureRun::State run;
        run.takeCapture(capture);
        run.record.bundleID = app;
        run.pendingID = item.id;
        run.stopwatch = PipelineStopwatch(ContinuousInstant { std::chrono::seconds(100) },
            [] { return ContinuousInstant { std::chrono::seconds(100) }; });
        QCoro::waitFor(f.pipeline->runFor(std::move(run))->deliverCompleteProviderFinal(cleaned, true));
        QCOMPARE(f.paste.pasted, QStringList { cleaned });
        QCOMPARE(f.pending.items().size(), 1);
        QCOMPARE(f.pending.items().first().acceptedText, std::optional(cleaned));

        f.retry(item.id);
        QCOMPARE(f.paste.pasted, QStringList { cleaned });
        QCOMPARE(int(f.backend.requests("POST", transcribePath).size()), 0);
        const QList<ClipboardEntry> rows = f.rows();
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.first().text, cleaned);
    }
};

QUORVIK_TEST_GUILESS_MAIN(tst_PipelinePendingRetryStores)

} // namespace PipelinePendingRetryStoresTests

#include "tst_PipelinePendingRetryStores.moc"
