/*
 * Checks what a dictation policy takes from the settings store, first with nothing stored and then
 * with values saved to disk. Each test calls DictationPolicySnapshot::snapshot on a UserDefaults
 * and compares the cleanup flag, the filler word switch and list, and the vocabulary. Each test
 * and data row uses its own temporary directory, so no stored value reaches another one.
 */
#include "Config/UserDefaults.h"
#include "Dictation/DictationPolicySnapshot.h"
#include "Transcription/FillerWordsSettings.h"
#include "Vocabulary/VocabularyLocalStore.h"

#include "Config/SettingsKeys.h"
#include "support/TestEntry.h"

#include <QTemporaryDir>
#include <QTest>

namespace DictationPolicySnapshotTests {

using namespace quorvik;

// Read from a settings file on disk, written by another store as the program's other
// services would have written it.
class tst_DictationPolicySnapshot : public QObject {
    Q_OBJECT
private slots:
    void nothingStored()
    {
        QTemporaryDir dir;
        const UserDefaults defaults(dir.filePath(QStringLiteral("quorvik.conf")));
        const auto policy = DictationPolicySnapshot::snapshot(defaults);
        QVERIFY(policy.cleanupRequested);
        QVERIFY(!policy.fillerWordsEnabled);
        QCOMPARE(policy.fillerWords, FillerWordsSettings::defaultWords());
        QVERIFY(policy.vocabulary.isEmpty());
    }

    // The switch and the list are independent: with removal off the saved words must still appear
    // in the policy.
    void storedSettings_data()
    {
        QTest::addColumn<bool>("enabled");
        QTest::newRow("removal on") << true;
        QTest::newRow("removal off keeps the list") << false;
    }
    void storedSettings()
    {
        QFETCH(bool, enabled);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("quorvik.conf"));
        {
            // The writer is synced and destroyed before the reader opens the same path, so the
            // values can reach the reader only through the file.
            UserDefaults writer(file);
            writer.setValue(SettingsKeys::fillerWordsEnabled, enabled);
            FillerWordsSettings::saveWords({ QStringLiteral("uh"), QStringLiteral("like") }, writer);
            writer.setValue(SettingsKeys::vocabularyKeytermsActive,
                QStringList { QStringLiteral("Quorvik"), QStringLiteral("Kubernetes") });
            writer.sync();
        }
        const UserDefaults reader(file);
        const auto policy = DictationPolicySnapshot::snapshot(reader);
        QVERIFY(policy.cleanupRequested);
        QCOMPARE(policy.fillerWordsEnabled, enabled);
        // Saved as "uh", "like" but read back as "like", "uh": filler words come back sorted,
        // while the vocabulary below keeps its stored order.
        QCOMPARE(policy.fillerWords, (QStringList { QStringLiteral("like"), QStringLiteral("uh") }));
        QCOMPARE(policy.vocabulary, (QStringList { QStringLiteral("Quorvik"), QStringLiteral("Kubernetes") }));
    }
};

QUORVIK_TEST_GUILESS_MAIN(tst_DictationPolicySnapshot)

} // namespace DictationPolicySnapshotTests

#include "tst_DictationPolicySnapshot.moc"
