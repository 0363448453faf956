// A capture whose transcription is answered after the account changed: the real
// History, recordings and pending folders of both accounts, the transcription client
// talking to the test backend, the answer held back until the switch.
#include "Stores/ClipboardStore.h"
#include "Utilities/UserDataPaths.h"

#include "support/StoresPipeline.h"
#include "support/TestEntry.h"
#include "support/TestEnvironment.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

namespace PipelineAccountSwitchTests {

using namespace quorvik;
using namespace quorvik::test;

namespace {

const QString transcribePath = StoresPipeline::transcribePath;
const QString cleanupPath = StoresPipeline::cleanupPath;
const QString alice = QStringLiteral("alice");
const QString bob = QStringLiteral("bob");
const QByteArray audio = QByteArray("RIFF") + QByteArray(4, '\0') + QByteArray("WAVE") + QByteArray(40000, 'a');

enum class Answer { failed, unverified, accepted };
enum class Switch { otherAccount, signOut };

ScriptedReply replyFor(Answer answer)
{
    switch (answer) {
    case Answer::failed:
        return ScriptedReply::json(500, QJsonObject { { "error", "provider down" } });
    case Answer::unverified:
        // A raw transcript whose clean-up did not verify: the road that keeps it in History.
        return ScriptedReply::json(200,
            QJsonObject { { "text", "" }, { "raw", "alice said this" }, { "engine", "cloud" }, { "cleaned", false },
                { "ai_succeeded", false }, { "finish_reason", "error" }, { "truncated", false },
                { "integrity_verified", false } });
    case Answer::accepted:
        break;
    }
    return ScriptedReply::json(200,
        QJsonObject { { "text", "Alice said this." }, { "raw", "alice said this" }, { "engine", "cloud" },
            { "cleaned", true }, { "ai_succeeded", true }, { "finish_reason", "stop" }, { "truncated", false },
            { "integrity_verified", true } });
}

struct Home {
    ScopedTempHome home;
};

// The pipeline over the stores of the account signed in, in a temporary home.
struct Fixture : Home, StoresPipeline {
    static QStringList filesIn(const QString& folder)
    {
        return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }
    static QList<ClipboardEntry> rowsOf(const QString& user)
    {
        const QString path = UserDataPaths::clipboardStoreURL(user);
        if (!QFileInfo::exists(path))
            return {};
        return ClipboardStore::open(path)->loadAll().value_or(QList<ClipboardEntry> {});
    }
};

} // namespace

class tst_PipelineAccountSwitch : public QObject {
    Q_OBJECT
private slots:
    // Nothing of the capture reaches the account that is attached when its answer comes,
    // and its queued copy waits, untouched, in the folder of the account it was made in.
    void anAnswerAfterTheSwitchStaysWithItsAccount_data()
    {
        QTest::addColumn<Answer>("answer");
        QTest::addColumn<Switch>("change");
        for (const Switch change : { Switch::otherAccount, Switch::signOut }) {
            const char* to = change == Switch::otherAccount ? "another account" : "signed out";
            QTest::addRow("failed request, %s", to) << Answer::failed << change;
            QTest::addRow("unverified answer, %s", to) << Answer::unverified << change;
            QTest::addRow("accepted answer, %s", to) << Answer::accepted << change;
        }
    }
    void anAnswerAfterTheSwitchStaysWithItsAccount()
    {
        QFETCH(Answer, answer);
        QFETCH(Switch, change);
        Fixture f;
        f.switchTo(alice);
        f.backend.route("POST", transcribePath, ScriptedReply::held());
        f.backend.route("POST", cleanupPath, ScriptedReply::json(500, QJsonObject { { "error", "down" } }));
        DictationProcessingPolicy policy;
        policy.cleanupRequested = true;
        f.recorder.captures.push_back(DictationCapture::completedBatch(audio, 5000, policy));

        QCoro::waitFor(f.pipeline->toggleRecord());
        QCOMPARE(f.pipeline->state(), RecordingPipeline::PipelineState::recording);
        // The stop runs on while its request is held.
        auto stopping = f.pipeline->toggleRecord();
        QTRY_COMPARE(f.backend.heldCount(), 1);
        const QString alicePending = UserDataPaths::pendingDirectory(alice);
        const QStringList queued = Fixture::filesIn(alicePending);
        QCOMPARE(queued.size(), 2); // the audio and its sidecar

        f.switchTo(change == Switch::otherAccount ? std::optional(bob) : std::nullopt);
        QVERIFY(f.backend.answerHeld(replyFor(answer)));
        QCoro::waitFor(std::move(stopping));
        QTRY_COMPARE(f.pipeline->state(), RecordingPipeline::PipelineState::idle);

        QCOMPARE(Fixture::rowsOf(bob), QList<ClipboardEntry> {});
        QCOMPARE(Fixture::filesIn(UserDataPaths::recordingsDirectory(bob)), QStringList {});
        QCOMPARE(Fixture::filesIn(UserDataPaths::pendingDirectory(bob)), QStringList {});
        QCOMPARE(f.paste.pasted, QStringList {});
        // Alice's capture waits for her next retry as it was saved.
        QCOMPARE(Fixture::rowsOf(alice), QList<ClipboardEntry> {});
        QCOMPARE(Fixture::filesIn(alicePending), queued);
        f.switchTo(alice);
        QCOMPARE(f.pending.items().size(), 1);
        QCOMPARE(f.pending.items().first().acceptedText, std::nullopt);
        QCOMPARE(f.pending.items().first().audioBytes, audio.size());
    }
};

QUORVIK_TEST_GUILESS_MAIN(tst_PipelineAccountSwitch)

} // namespace PipelineAccountSwitchTests

#include "tst_PipelineAccountSwitch.moc"
