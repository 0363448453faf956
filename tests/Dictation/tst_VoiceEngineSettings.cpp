/*
 * Checks how the selected voice engine is loaded from and saved to a settings file. Each test
 * builds its own defaults file in a temporary folder, puts the settings object on top of it, and
 * watches signals, stored text and log lines. Between them the tests require that loading never
 * writes, that a change is announced before it is stored, and that choosing the current engine
 * again leaves everything as it was.
 */
#include "Config/UserDefaults.h"
#include "Dictation/VoiceEngineSettings.h"

#include "support/LogCapture.h"
#include "support/TestEntry.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace VoiceEngineSettingsTests {

using namespace quorvik;
using quorvik::test::LogCapture;

namespace {
const QString key = QStringLiteral("voiceEngine.selected");
}

class tst_VoiceEngineSettings : public QObject {
    Q_OBJECT
private slots:
    // The stored value is read exactly; anything unknown is the cloud and stays stored
    // as it was.
    void storedValue_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<VoiceEngine>("selected");
        // An invalid QVariant stands for a missing key; the test body then skips the seeding
        // write.
        QTest::newRow("absent") << QVariant() << VoiceEngine::cloud;
        QTest::newRow("cloud") << QVariant(QStringLiteral("cloud")) << VoiceEngine::cloud;
        QTest::newRow("appleSpeech") << QVariant(QStringLiteral("appleSpeech")) << VoiceEngine::appleSpeech;
        QTest::newRow("parakeet") << QVariant(QStringLiteral("parakeet")) << VoiceEngine::parakeet;
        QTest::newRow("capitalised") << QVariant(QStringLiteral("Cloud")) << VoiceEngine::cloud;
        QTest::newRow("other letters") << QVariant(QStringLiteral("apple_speech")) << VoiceEngine::cloud;
        QTest::newRow("empty") << QVariant(QString()) << VoiceEngine::cloud;
        // A list holding a valid name still counts as unknown: the element inside must not be
        // picked out.
        QTest::newRow("another type") << QVariant(QStringList { QStringLiteral("parakeet") }) << VoiceEngine::cloud;
    }
    void storedValue()
    {
        QFETCH(QVariant, stored);
        QFETCH(VoiceEngine, selected);
        QTemporaryDir dir;
        UserDefaults defaults(dir.filePath(QStringLiteral("quorvik.conf")));
        if (stored.isValid())
            defaults.setValue(key, stored);
        // Attached after the seeding write, so the count covers only what constructing and reading
        // the settings does.
        QSignalSpy writes(&defaults, &UserDefaults::changed);
        const VoiceEngineSettings settings(defaults);
        QCOMPARE(settings.selected(), selected);
        QCOMPARE(writes.count(), 0);
        // For the absent row this also proves that the cloud fallback is not written back as a
        // stored choice.
        QCOMPARE(defaults.contains(key), stored.isValid());
        if (stored.isValid())
            QCOMPARE(defaults.value(key), stored);
    }

    void selectPublishesBeforeItStores()
    {
        QTemporaryDir dir;
        UserDefaults defaults(dir.filePath(QStringLiteral("quorvik.conf")));
        VoiceEngineSettings settings(defaults);
        LogCapture log(QStringLiteral("voice-engine"));
        QList<std::optional<QString>> seenInHandler;
        // Reads the store while the signal is being delivered, which captures the order of the two
        // steps; a check after select() returns would see only the final state.
        connect(&settings, &VoiceEngineSettings::selectedChanged, this,
            [&](VoiceEngine) { seenInHandler.append(defaults.stringValue(key)); });
        QSignalSpy changes(&settings, &VoiceEngineSettings::selectedChanged);

        settings.select(VoiceEngine::appleSpeech);
        QCOMPARE(changes.count(), 1);
        QCOMPARE(changes.at(0).at(0).value<VoiceEngine>(), VoiceEngine::appleSpeech);
        // One entry holding nullopt means the handler ran once and the key was still absent at
        // that moment.
        QCOMPARE(seenInHandler, (QList<std::optional<QString>> { std::nullopt }));
        QCOMPARE(defaults.stringValue(key), QStringLiteral("appleSpeech"));
        QCOMPARE(log.lines(), QStringList { QStringLiteral("Voice engine set to appleSpeech") });

        // A relaunch reads it back.
        defaults.sync();
        // A second object on the same path has to get the value from the file, hence the sync()
        // before it.
        UserDefaults relaunched(defaults.filePath());
        QCOMPARE(VoiceEngineSettings(relaunched).selected(), VoiceEngine::appleSpeech);
    }

    void selectingTheSelectedEngineDoesNothing()
    {
        QTemporaryDir dir;
        UserDefaults defaults(dir.filePath(QStringLiteral("quorvik.conf")));
        // The capitalised text is not a known value, so the selection loads as cloud. Selecting
        // cloud is then no change, and the odd text must survive instead of being rewritten as
        // "cloud".
        defaults.setValue(key, QStringLiteral("Cloud"));
        VoiceEngineSettings settings(defaults);
        LogCapture log(QStringLiteral("voice-engine"));
        QSignalSpy changes(&settings, &VoiceEngineSettings::selectedChanged);
        QSignalSpy writes(&defaults, &UserDefaults::changed);
        settings.select(VoiceEngine::cloud);
        QCOMPARE(changes.count(), 0);
        QCOMPARE(writes.count(), 0);
        QVERIFY(log.lines().isEmpty());
        QCOMPARE(defaults.stringValue(key), QStringLiteral("Cloud"));
    }
};

QUORVIK_TEST_GUILESS_MAIN(tst_VoiceEngineSettings)

} // namespace VoiceEngineSettingsTests

#include "tst_VoiceEngineSettings.moc"
