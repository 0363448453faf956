// The per-user cache and the active keyterm snapshot, through a real settings file.
#include "Config/UserDefaults.h"
#include "Vocabulary/VocabularyLocalStore.h"
#include "support/LogCapture.h"
#include "support/TestEntry.h"

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

namespace VocabularyLocalStoreTests {

using namespace quorvik;
using namespace quorvik::test;

namespace {

const QString userA = QStringLiteral("0b0e6a52-7f1e-4d7c-9d5e-111111111111");
const QString userB = QStringLiteral("0b0e6a52-7f1e-4d7c-9d5e-222222222222");

// Each term gets a new id, so terms with equal text still differ. The time is in UTC with whole
// milliseconds.
VocabularyTerm term(const QString& text, std::optional<QString> replacement = std::nullopt,
    VocabularyTermSource source = VocabularyTermSource::manual)
{
    return VocabularyTerm { QUuid::createUuid(), text, std::move(replacement), false,
        QDateTime::fromMSecsSinceEpoch(QDateTime::currentMSecsSinceEpoch(), Qt::UTC), source };
}

} // namespace

class tst_VocabularyLocalStore : public QObject {
    Q_OBJECT
private slots:
    void roundTripThroughTheFile()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("quorvik.conf"));
        const QList<VocabularyTerm> terms { term("Okapi", QStringLiteral("OKAPI")), term("kube"),
            term("learned one", std::nullopt, VocabularyTermSource::learned) };
        {
            // The inner scope ends the writing object before the file is opened again, so the
            // checks below do not read from that object.
            UserDefaults defaults(path);
            VocabularyLocalStore::save(terms, userA, defaults);
            VocabularyLocalStore::publishSnapshot(terms, defaults);
        }
        // A settings object of its own, as another process would read the file.
        QSettings raw(path, QSettings::IniFormat);
        // The terms are stored as a byte array, and the file has to keep that type and not turn it
        // into text.
        QVERIFY(raw.value(QStringLiteral("vocabulary.terms.") + userA).typeId() == QMetaType::QByteArray);

        UserDefaults reopened(path);
        // Compares whole terms in their saved order, with a replacement, without one, and with the
        // learned source.
        QCOMPARE(VocabularyLocalStore::load(userA, reopened), terms);
        // The snapshot has an order of its own: "kube" precedes "Okapi" although it was saved
        // after it, and the learned term comes last. A replacement is written behind an arrow.
        QCOMPARE(VocabularyLocalStore::keyterms(reopened), (QStringList { "kube", "Okapi -> OKAPI", "learned one" }));
        QVERIFY(VocabularyLocalStore::load(userB, reopened).isEmpty());
    }

    // The INI format of QSettings writes a list of one string like a plain string, so reading has
    // to accept both forms.
    void oneItemSnapshotReadsAsList()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("quorvik.conf"));
        {
            UserDefaults defaults(path);
            VocabularyLocalStore::publishSnapshot({ term("solo") }, defaults);
        }
        UserDefaults reopened(path);
        QCOMPARE(VocabularyLocalStore::keyterms(reopened), QStringList { "solo" });
    }

    void snapshotRemovedWhenNothingToSend()
    {
        auto defaults = UserDefaults::makeTemporary();
        // Puts a snapshot in place first, so that the next step has an old value to remove.
        VocabularyLocalStore::publishSnapshot({ term("x") }, *defaults);
        QVERIFY(defaults->contains("vocabulary.keyterms.active"));
        // One term is blank and the other, with 81 characters, is too long. As nothing is left to
        // send, the key is removed; otherwise the old "x" would stay active.
        VocabularyLocalStore::publishSnapshot({ term("   "), term(QString(81, QLatin1Char('a'))) }, *defaults);
        QVERIFY(!defaults->contains("vocabulary.keyterms.active"));
        QVERIFY(VocabularyLocalStore::keyterms(*defaults).isEmpty());

        QList<VocabularyTerm> many;
        for (int i = 0; i < 120; ++i)
            many << term(QStringLiteral("t%1").arg(i));
        VocabularyLocalStore::publishSnapshot(many, *defaults);
        // 120 usable terms go in and 100 come out: the snapshot is capped.
        QCOMPARE(VocabularyLocalStore::keyterms(*defaults).size(), 100);
        VocabularyLocalStore::clearSnapshot(*defaults);
        QVERIFY(!defaults->contains("vocabulary.keyterms.active"));
    }

    void unreadableCopy_data()
    {
        QTest::addColumn<QByteArray>("stored");
        QTest::newRow("not JSON") << QByteArray("{nope");
        // Valid JSON, and its first term is complete. The second lacks a required field, and that
        // rejects the whole copy instead of dropping one term.
        QTest::newRow("a term without isFavorite") << QByteArray(
            R"([{"id":"6f1c9c1e-2a4b-4c3d-8e9f-0a1b2c3d4e5f","term":"a","isFavorite":true,"createdAt":1},)"
            R"({"id":"7f1c9c1e-2a4b-4c3d-8e9f-0a1b2c3d4e5f","term":"b","createdAt":1}])");
    }
    void unreadableCopy()
    {
        QFETCH(QByteArray, stored);
        auto defaults = UserDefaults::makeTemporary();
        defaults->setValue(VocabularyLocalStore::termsKey(userA), stored);
        LogCapture log(QStringLiteral("vocabulary-store"));
        QVERIFY(VocabularyLocalStore::load(userA, *defaults).isEmpty());
        QCOMPARE(log.matching(QStringLiteral("Failed to decode local vocabulary: ")).size(), 1);
        // A failed load leaves the stored bytes as they were, so the data is not lost to an empty
        // list.
        QCOMPARE(defaults->dataValue(VocabularyLocalStore::termsKey(userA)).value(), stored);

        // A user without a stored copy also gets an empty list, but that is no failure and writes
        // nothing to the log.
        LogCapture quiet(QStringLiteral("vocabulary-store"));
        QVERIFY(VocabularyLocalStore::load(userB, *defaults).isEmpty());
        QVERIFY(quiet.lines().isEmpty());
    }

    void copyWithoutSourceLoadsManual()
    {
        auto defaults = UserDefaults::makeTemporary();
        // The source is optional and falls back to manual, whereas a missing isFavorite makes the
        // copy unreadable.
        defaults->setValue(VocabularyLocalStore::termsKey(userA),
            QByteArray(
                R"([{"id":"6f1c9c1e-2a4b-4c3d-8e9f-0a1b2c3d4e5f","term":"a","isFavorite":false,"createdAt":1}])"));
        const auto terms = VocabularyLocalStore::load(userA, *defaults);
        QCOMPARE(terms.size(), 1);
        QCOMPARE(terms.first().source, VocabularyTermSource::manual);
    }

    // An id never makes a settings group or reaches another key.
    void userIdsStayInsideTheirKey()
    {
        // An ordinary id goes into the key unchanged.
        QCOMPARE(VocabularyLocalStore::termsKey(userA), QStringLiteral("vocabulary.terms.") + userA);
        // QSettings splits keys into groups at a slash, and the tail of this id is the key of the
        // active snapshot.
        const QString hostile = QStringLiteral("../x/vocabulary.keyterms.active");
        const QString key = VocabularyLocalStore::termsKey(hostile);
        QVERIFY(!key.contains(QLatin1Char('/')));
        QVERIFY(key.startsWith(QStringLiteral("vocabulary.terms.")));

        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("quorvik.conf"));
        {
            UserDefaults defaults(path);
            VocabularyLocalStore::save({ term("mine") }, hostile, defaults);
            VocabularyLocalStore::save({ term("theirs") }, userB, defaults);
        }
        QSettings raw(path, QSettings::IniFormat);
        // Had a slash reached the file, a group would show up here.
        QVERIFY(raw.childGroups().isEmpty());
        UserDefaults reopened(path);
        // The changed key must still be the same for saving and loading, or the terms could not be
        // found again.
        QCOMPARE(VocabularyLocalStore::load(hostile, reopened).value(0).term, QStringLiteral("mine"));
        QCOMPARE(VocabularyLocalStore::load(userB, reopened).value(0).term, QStringLiteral("theirs"));
    }
};

QUORVIK_TEST_GUILESS_MAIN(tst_VocabularyLocalStore)

} // namespace VocabularyLocalStoreTests

#include "tst_VocabularyLocalStore.moc"
