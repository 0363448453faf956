// Desktop entry files as the desktop's launchers read them, and the names the History
// search and the Stats rows find through them.
#include "Linux/Desktop/DesktopEntry.h"
#include "Linux/Desktop/DesktopWorkspace.h"
#include "Views/Screens/History/HistoryScreenModel.h"
#include "Views/Screens/Stats/StatsSeries.h"
#include "support/FakeVocabulary.h"
#include "support/NoLearning.h"
#include "support/SQLiteHistory.h"
#include "support/TestEntry.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace DesktopEntryTests {

using namespace quorvik;
using namespace quorvik::test;

namespace {

// A data folder with "applications/<id>.desktop" files, first on XDG_DATA_DIRS
// while it lives.
struct DataDirs {
    QTemporaryDir dir;
    // Members are initialised in order, before the constructor body, so the old value is saved
    // before the variable is replaced.
    QByteArray before = qgetenv("XDG_DATA_DIRS");
    DataDirs()
    {
        // QFile does not create missing folders, so this one has to exist before write is called.
        QDir(dir.path()).mkpath(QStringLiteral("applications"));
        // The folder becomes the whole list, so entries in the data folders listed before cannot
        // answer a lookup. XDG_DATA_HOME is left as it is.
        qputenv("XDG_DATA_DIRS", dir.path().toUtf8());
    }
    // A variable that was not set comes back as an empty one, which the XDG rules treat alike.
    ~DataDirs() { qputenv("XDG_DATA_DIRS", before); }
    // On a file that cannot be opened, QVERIFY marks the test as failed but returns only from this
    // helper, not from the test that called it.
    void write(const QString& id, const QByteArray& content)
    {
        QFile file(dir.filePath(QStringLiteral("applications/") + id + QStringLiteral(".desktop")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
};

} // namespace

// Covers three layers: parsing raw bytes, DesktopWorkspace finding entries through XDG_DATA_DIRS,
// and the Stats and History code that shows the names. Each test that writes entries has its own
// DataDirs and ids used by no other test, so a name remembered in one cannot reach another.
class tst_DesktopEntry : public QObject {
    Q_OBJECT
private slots:
    void values_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("locale");
        QTest::addColumn<std::optional<QString>>("name");
        // Common start of most rows, so that each adds only the lines it is about. An empty
        // optional as the expected name means that no value may be found.
        const QByteArray head = "[Desktop Entry]\nType=Application\n";
        QTest::newRow("plain") << head + "Name=Scribble\n"
                               << "C" << std::optional<QString>("Scribble");
        QTest::newRow("comma and semicolon are the name's") << head + "Name=Notes, Tasks; More\n"
                                                            << "C" << std::optional<QString>("Notes, Tasks; More");
        // Only the first equals sign separates key and value: Name=a=b has the key Name and the
        // value a=b.
        QTest::newRow("equals sign in the value") << head + "Name=a=b\n"
                                                  << "C" << std::optional<QString>("a=b");
        QTest::newRow("spaces around the sign") << head + "Name  =  Spaced  \n"
                                                << "C" << std::optional<QString>("Spaced");
        QTest::newRow("escapes") << head + "Name=a\\sb\\\\c\\td\\ne\n"
                                 << "C" << std::optional<QString>("a b\\c\td\ne");
        // Keys count only inside the Desktop Entry group, which need not be the first one here:
        // Wrong belongs to Other and must be skipped.
        QTest::newRow("a comment and another group first")
            << QByteArray("# comment\n[Other]\nName=Wrong\n") + head + "Name=Right\n"
            << "C" << std::optional<QString>("Right");
        QTest::newRow("a later group is not read") << head + "Name=Right\n[Desktop Action new]\nName=Wrong\n"
                                                   << "C" << std::optional<QString>("Right");
        QTest::newRow("the first of a repeated key") << head + "Name=First\nName=Second\n"
                                                     << "C" << std::optional<QString>("First");
        QTest::newRow("CRLF lines") << QByteArray("[Desktop Entry]\r\nName=Dos\r\n") << "C"
                                    << std::optional<QString>("Dos");
        // The most exact translation wins. de_AT has its own key, de_DE has none and falls back to
        // Name[de], and fr_FR matches neither and gets the plain Name.
        const QByteArray localised = head + "Name=Notes\nName[de]=Notizen\nName[de_AT]=Notizen (AT)\n";
        QTest::newRow("language and country") << localised << "de_AT" << std::optional<QString>("Notizen (AT)");
        QTest::newRow("language") << localised << "de_DE" << std::optional<QString>("Notizen");
        QTest::newRow("neither") << localised << "fr_FR" << std::optional<QString>("Notes");
        // An empty translation counts as none, otherwise the user would see a blank name.
        QTest::newRow("an empty localised value falls back") << head + "Name=Notes\nName[de]=\n"
                                                             << "de_DE" << std::optional<QString>("Notes");
        // A key that stands before any group header belongs to no entry, so this has no name, just
        // like the row below where the key is missing.
        QTest::newRow("no group") << QByteArray("Name=Loose\n") << "C" << std::optional<QString>();
        QTest::newRow("no name") << head << "C" << std::optional<QString>();
    }
    void values()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, locale);
        QFETCH(std::optional<QString>, name);
        QCOMPARE(DesktopEntry::parse(content).localizedValue(QStringLiteral("Name"), QLocale(locale)), name);
    }

    // Through the desktop: the entry's name, in the user's language; ids that could
    // leave the folder are refused.
    void applicationNames()
    {
        DataDirs dirs;
        dirs.write(QStringLiteral("org.example.Notes"), "[Desktop Entry]\nName=Notes, Tasks\nName[de]=Notizen\n");
        DesktopWorkspace workspace;
        // Expects the untranslated name, so the test has to start under a default locale that is
        // not German.
        QCOMPARE(
            workspace.applicationName(QStringLiteral("org.example.Notes")), std::optional<QString>("Notes, Tasks"));
        QCOMPARE(workspace.applicationName(QString()), std::optional<QString>());
        // From the applications folder this path leads back to the entry written above, so the
        // empty result comes from refusing the id and not from a missing file.
        QCOMPARE(
            workspace.applicationName(QStringLiteral("../applications/org.example.Notes")), std::optional<QString>());
        // A default-constructed QLocale takes on the current default, so it has to be made before
        // setDefault changes that.
        const QLocale before;
        QLocale::setDefault(QLocale(QStringLiteral("de_DE")));
        DesktopWorkspace german;
        QCOMPARE(german.applicationName(QStringLiteral("org.example.Notes")), std::optional<QString>("Notizen"));
        QLocale::setDefault(before);
    }

    // The Stats rows name their applications in the user's language; an id the desktop
    // did not know keeps being shown as the id, also once its entry is installed.
    void statsRowsNameTheApplications()
    {
        DataDirs dirs;
        dirs.write(QStringLiteral("org.example.Writer"), "[Desktop Entry]\nName=Writer\nName[de]=Schreiber\n");
        const QLocale before;
        QLocale::setDefault(QLocale(QStringLiteral("de_DE")));
        DesktopWorkspace workspace;
        const StatsSeries::NameLookup lookup = [&](const QString& id) { return workspace.applicationName(id); };
        // Only Writer has an entry file at this point. This call is also the first lookup of
        // StatsLater, which finds nothing and settles on the id.
        const QList<StatsSeries::AppRow> rows
            = StatsSeries::appRows(QList<UsageApp> { { QStringLiteral("org.example.Writer"), 2, 0, 0 },
                                       { QStringLiteral("org.example.StatsLater"), 1, 0, 0 } },
                lookup);
        // Put back before the checks: a failing QCOMPARE returns at once and would leave the later
        // tests running in German.
        QLocale::setDefault(before);
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows[0].name, QStringLiteral("Schreiber"));
        QCOMPARE(rows[1].name, QStringLiteral("org.example.StatsLater"));
        // From here one id has two answers. The workspace reads the new file and says Later, while
        // displayName, given the same lookup, stays with the id shown when the rows were built.
        dirs.write(QStringLiteral("org.example.StatsLater"), "[Desktop Entry]\nName=Later\n");
        QCOMPARE(workspace.applicationName(QStringLiteral("org.example.StatsLater")), std::optional<QString>("Later"));
        QCOMPARE(StatsSeries::displayName(QStringLiteral("org.example.StatsLater"), lookup),
            QStringLiteral("org.example.StatsLater"));
    }

    // The History search finds an entry by its application's name.
    void theSearchFindsTheName()
    {
        DataDirs dirs;
        dirs.write(QStringLiteral("org.example.Scribe"), "[Desktop Entry]\nName=Scribble\n");
        DesktopWorkspace workspace;
        SQLiteHistory store;
        store.add(QStringLiteral("meeting notes"), QStringLiteral("org.example.Scribe"), 10);
        store.add(QStringLiteral("other"), QStringLiteral("org.example.Other"), 5);
        NoLearning learning;
        FakeVocabulary vocabulary;
        // These are plain pointers to objects the test owns. All of them are declared before the
        // model and so are destroyed after it.
        HistoryScreenModel::Services s;
        s.history = store.history.get();
        s.learning = &learning;
        s.vocabulary = &vocabulary;
        s.defaults = store.defaults.get();
        s.workspace = &workspace;
        HistoryScreenModel model(s, WindowEnvironment());
        // Outer spaces and case must not matter: this has to find Scribble, and neither of the
        // stored texts contains the word.
        model.setQuery(QStringLiteral("  SCRIB "));
        QCOMPARE(model.filtered().size(), 1);
        QCOMPARE(model.filtered().first().text, QStringLiteral("meeting notes"));
        QCOMPARE(model.appName(model.filtered().first()), QStringLiteral("Scribble"));
        // Without an entry: the id's last piece.
        model.setQuery(QStringLiteral("other"));
        QCOMPARE(model.filtered().size(), 1);
        // The entry's text is also "other", so it is found whatever its application is called.
        // This check is the one that shows the fallback, from org.example.Other to Other.
        QCOMPARE(model.appName(model.filtered().first()), QStringLiteral("Other"));
    }
};

QUORVIK_TEST_GUILESS_MAIN(tst_DesktopEntry)

} // namespace DesktopEntryTests

#include "tst_DesktopEntry.moc"
