/*
 * Checks a key-value store that answers reads at once and keeps its contents in an INI file.
 * Writes and removals are signalled as they happen, while the file may lag behind until sync() has
 * run or the store has been destroyed. Tests that look at the file choose its path in a temporary
 * directory; the others take a store of their own from makeTemporary().
 */
#include "Config/UserDefaults.h"

#include "support/TestEntry.h"

#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace UserDefaultsTests {

using namespace quorvik;

class tst_UserDefaults : public QObject {
    Q_OBJECT
private slots:
    void valuesSurviveReopening()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("defaults.conf"));
        {
            // The inner scope destroys this store before the second one opens the same path, so
            // the values read below have passed through the file.
            UserDefaults defaults(path);
            defaults.setValue(QStringLiteral("sounds.enabled"), false);
            defaults.setValue(QStringLiteral("hotkey.record"), QByteArray(R"({"keyCode":49,"modifiers":256})"));
            defaults.setValue(QStringLiteral("recording.mode"), QStringLiteral("toggle"));
            defaults.setValue(QStringLiteral("vocabulary.terms.AB-12"), QStringList { QStringLiteral("one") });
        }
        UserDefaults defaults(path);
        // The typed readers return an optional, so a stored false is not mistaken for a missing
        // key.
        QCOMPARE(defaults.boolValue(QStringLiteral("sounds.enabled")), std::optional<bool>(false));
        QCOMPARE(defaults.dataValue(QStringLiteral("hotkey.record")),
            std::optional<QByteArray>(R"({"keyCode":49,"modifiers":256})"));
        QCOMPARE(
            defaults.stringValue(QStringLiteral("recording.mode")), std::optional<QString>(QStringLiteral("toggle")));
        // A list of one item is worth a check, since in INI text it looks like a plain string.
        QCOMPARE(defaults.stringListValue(QStringLiteral("vocabulary.terms.AB-12")),
            std::optional<QStringList>(QStringList { "one" }));
        QVERIFY(!defaults.boolValue(QStringLiteral("missing")));
        // With a fallback given, a missing key yields the fallback.
        QVERIFY(defaults.boolValue(QStringLiteral("missing"), true));
    }

    void changesAreSignalled()
    {
        auto defaults = UserDefaults::makeTemporary();
        QSignalSpy spy(defaults.get(), &UserDefaults::changed);
        defaults->setValue(QStringLiteral("theme.mode"), QStringLiteral("dark"));
        defaults->remove(QStringLiteral("theme.mode"));
        // Counted without running an event loop, so both signals must have been emitted before the
        // calls returned. The argument is the key.
        QCOMPARE(spy.count(), 2);
        QCOMPARE(spy.at(0).at(0).toString(), QStringLiteral("theme.mode"));
        QVERIFY(!defaults->contains(QStringLiteral("theme.mode")));
    }

    // Writes reach the file on the store's own thread: after sync() the file holds the
    // last of a burst, and a removal takes the keys below the removed one along, in
    // memory as in the file.
    void theFileHoldsWhatWasWrittenOnceSynced()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("defaults.conf"));
        UserDefaults defaults(path);
        for (int i = 0; i < 100; ++i)
            defaults.setValue(QStringLiteral("stats.count"), i);
        defaults.setValue(QStringLiteral("vocabulary/a"), QStringLiteral("one"));
        defaults.setValue(QStringLiteral("vocabulary/b"), QStringLiteral("two"));
        // Shares the prefix but has no slash after it, so it is not below the removed key and must
        // survive.
        defaults.setValue(QStringLiteral("vocabularyKept"), QStringLiteral("three"));
        defaults.remove(QStringLiteral("vocabulary"));
        // Read before sync(): the hundred writes of 0 to 99 leave 99.
        QCOMPARE(defaults.integerValue(QStringLiteral("stats.count")), std::optional<qint64>(99));
        QVERIFY(!defaults.contains(QStringLiteral("vocabulary/a")));
        QVERIFY(defaults.contains(QStringLiteral("vocabularyKept")));
        defaults.sync();

        // A separate QSettings reads the file itself, past the store's memory. Without the sync()
        // before it, the outcome would depend on how far the writing thread had got.
        QSettings file(path, QSettings::IniFormat);
        // The extra parentheses keep the comma between the braces from splitting the macro's
        // arguments.
        QCOMPARE(file.allKeys(), (QStringList { "stats.count", "vocabularyKept" }));
        QCOMPARE(file.value(QStringLiteral("stats.count")).toInt(), 99);
    }

    void temporaryStoresAreIndependent()
    {
        auto a = UserDefaults::makeTemporary();
        auto b = UserDefaults::makeTemporary();
        // The stores have different files, so a value set through one cannot turn up in the other.
        a->setValue(QStringLiteral("developer.mode"), true);
        QVERIFY(!b->contains(QStringLiteral("developer.mode")));
        QVERIFY(a->filePath() != b->filePath());
    }
};

QUORVIK_TEST_GUILESS_MAIN(tst_UserDefaults)

} // namespace UserDefaultsTests

#include "tst_UserDefaults.moc"
