/*
 * Checks the ids, labels and equality of modal kinds and rebind targets, and how a stored
 * vocabulary entry turns into the values of its edit modal. Most of the tests are data-driven: Qt
 * Test runs the slot ending in _data first, then calls its partner once per row, and QFETCH reads
 * the row's columns by name. The expected ids are spelled out as literal text, so a change in how
 * an id is built fails here. Each test builds its own values and shares only the constant entry
 * id.
 */
#include "Views/Window/ModalKind.h"
#include "Vocabulary/VocabularyTerm.h"

#include "support/TestEntry.h"

#include <QTest>

namespace ModalKindTests {

using namespace quorvik;

namespace {

// The same UUID in two spellings. Ids are expected to carry it in upper case without braces,
// whereas QUuid::toString() gives lower case with braces by default.
const QUuid entryID = QUuid::fromString(QStringLiteral("{0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d}"));
const QString entryIDText = QStringLiteral("0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D");

} // namespace

class tst_ModalKind : public QObject {
    Q_OBJECT
private slots:
    // The kind travels as an int and is cast back to the enum in rebindTargets().
    void rebindTargets_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("label");
        using Kind = RebindTarget::Kind;
        QTest::newRow("record") << int(Kind::record) << "record"
                                << "Record";
        QTest::newRow("private paste") << int(Kind::privatePaste) << "privatePaste"
                                       << "Private paste";
        QTest::newRow("rewrite") << int(Kind::rewrite) << "rewrite"
                                 << "Rewrite selection";
        QTest::newRow("cancel") << int(Kind::cancel) << "cancel"
                                << "Cancel recording";
        QTest::newRow("ask") << int(Kind::ask) << "ask"
                             << "Ask anything";
        // The label depends on the name "Polish" that rebindTargets() passes for this kind; the
        // two must change together.
        QTest::newRow("transform") << int(Kind::transformHotkey) << "transformHotkey." + entryIDText
                                   << "Polish transform";
    }
    void rebindTargets()
    {
        QFETCH(int, kind);
        QFETCH(QString, id);
        QFETCH(QString, label);
        RebindTarget target = RebindTarget::record();
        // There is no default case, so a compiler with switch warnings on can point out a new kind
        // that isn't handled here.
        switch (RebindTarget::Kind(kind)) {
        case RebindTarget::Kind::transformHotkey:
            target = RebindTarget::transformHotkey(entryID, QStringLiteral("Polish"));
            break;
        case RebindTarget::Kind::record:
            break;
        case RebindTarget::Kind::privatePaste:
            target = RebindTarget::privatePaste();
            break;
        case RebindTarget::Kind::rewrite:
            target = RebindTarget::rewrite();
            break;
        case RebindTarget::Kind::cancel:
            target = RebindTarget::cancel();
            break;
        case RebindTarget::Kind::ask:
            target = RebindTarget::ask();
            break;
        }
        QCOMPARE(target.id(), id);
        QCOMPARE(target.displayLabel(), label);
        // The modal's id wraps the target's id, so "ask" becomes "rebind.ask".
        QCOMPARE(ModalKind::rebind(target).id(), QStringLiteral("rebind.") + id);
    }

    void emptyTransformNameKeepsItsSpace()
    {
        // The label is the name followed by " transform", with no trimming and no fallback for an
        // empty name.
        QCOMPARE(RebindTarget::transformHotkey(entryID, QString()).displayLabel(), QStringLiteral(" transform"));
    }

    void idsAndEquality_data()
    {
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("second");
        QTest::addColumn<bool>("sameID");
        QTest::addColumn<bool>("equal");
        // Indices into kinds() below.
        QTest::newRow("two new entries") << 0 << 1 << true << true;
        // Entries 2 and 3 differ only in the replacement, "by the way" against an empty one. The
        // id ignores that text, but equality counts it.
        QTest::newRow("same entry, other texts") << 2 << 3 << true << false;
        QTest::newRow("same entry, same texts") << 2 << 4 << true << true;
        QTest::newRow("new against existing") << 0 << 2 << false << false;
        // The transform's name is likewise left out of the id yet makes the two kinds unequal.
        QTest::newRow("same transform, other names") << 5 << 6 << true << false;
        QTest::newRow("record against private paste") << 7 << 8 << false << false;
        QTest::newRow("test mic") << 9 << 9 << true << true;
        QTest::newRow("test mic against a rebind") << 9 << 7 << false << false;
    }
    void idsAndEquality()
    {
        QFETCH(int, first);
        QFETCH(int, second);
        QFETCH(bool, sameID);
        QFETCH(bool, equal);
        // Rows refer to these by position, so add new kinds at the end or renumber the rows.
        const QList<ModalKind> kinds {
            ModalKind::vocabularyTerm(VocabularyTermEdit::newEntry()),
            ModalKind::vocabularyTerm(VocabularyTermEdit {}),
            ModalKind::vocabularyTerm({ entryID, QStringLiteral("btw"), QStringLiteral("by the way") }),
            ModalKind::vocabularyTerm({ entryID, QStringLiteral("btw"), QString() }),
            ModalKind::vocabularyTerm({ entryID, QStringLiteral("btw"), QStringLiteral("by the way") }),
            ModalKind::rebind(RebindTarget::transformHotkey(entryID, QStringLiteral("Polish"))),
            ModalKind::rebind(RebindTarget::transformHotkey(entryID, QStringLiteral("Shorten"))),
            ModalKind::rebind(RebindTarget::record()),
            ModalKind::rebind(RebindTarget::privatePaste()),
            ModalKind::testMic(),
        };
        QCOMPARE(kinds[first].id() == kinds[second].id(), sameID);
        QCOMPARE(kinds[first] == kinds[second], equal);
    }

    void idsSpellTheirParts()
    {
        // With no entry id yet, "new" takes the place of the UUID.
        QCOMPARE(ModalKind::vocabularyTerm(VocabularyTermEdit::newEntry()).id(), QStringLiteral("vocabularyTerm.new"));
        QCOMPARE(ModalKind::vocabularyTerm({ entryID, QStringLiteral("x"), QString() }).id(),
            QStringLiteral("vocabularyTerm.") + entryIDText);
        QCOMPARE(ModalKind::testMic().id(), QStringLiteral("testMic"));
        QCOMPARE(ModalKind::rebind(RebindTarget::transformHotkey(entryID, QStringLiteral("Polish"))).id(),
            QStringLiteral("rebind.transformHotkey.") + entryIDText);
    }

    void editOfAnEntry_data()
    {
        // A QVariant lets a row tell a replacement that was never set (invalid) from one that
        // holds only whitespace.
        QTest::addColumn<QVariant>("replacement");
        QTest::addColumn<QString>("edited");
        QTest::newRow("none") << QVariant() << QString();
        QTest::newRow("blank") << QVariant(QStringLiteral(" \n ")) << QString();
        // Whitespace goes from both ends only; the spaces between the words stay.
        QTest::newRow("padded") << QVariant(QStringLiteral("  by the way \n")) << QStringLiteral("by the way");
    }
    void editOfAnEntry()
    {
        QFETCH(QVariant, replacement);
        QFETCH(QString, edited);
        VocabularyTerm entry;
        entry.id = entryID;
        entry.term = QStringLiteral(" btw ");
        if (replacement.isValid())
            entry.replacement = replacement.toString();
        const VocabularyTermEdit edit = VocabularyTermEdit::of(entry);
        QCOMPARE(edit.id, std::optional(entryID));
        QCOMPARE(edit.term, QStringLiteral(" btw ")); // as stored
        // A null and an empty QString compare equal, so the first two rows check only that no text
        // is left.
        QCOMPARE(edit.replacement, edited);
    }
};

QUORVIK_TEST_GUILESS_MAIN(tst_ModalKind)

} // namespace ModalKindTests

#include "tst_ModalKind.moc"
