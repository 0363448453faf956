/*
 * Checks the dictionary entry editor's model without a window: its texts, the counter with its
 * limit, what a save hands over, and when its Save command is available. An entry is either a
 * plain word or a correction with a replacement, and a switch in the model chooses between them.
 * The replacement's text outlives the switch, but counts and is saved only while the switch is on.
 * Each test drives an Editor, which records the drafts and the order of save and close.
 */
#include "Views/Modals/EditVocabularyTermModel.h"
#include "Views/Window/AppCommands.h"

#include "support/TestEntry.h"

#include <QSignalSpy>
#include <QTest>

namespace EditVocabularyTermModelTests {

using namespace quorvik;

namespace {

// An id marks an existing entry. A new one carries std::nullopt instead.
const QUuid entryID = QUuid::fromString(QStringLiteral("{0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d}"));
// A family: seven code points joined into one user-perceived character.
const QString family = QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466");

// The editor in a window of its own: what it handed over, and when it closed.
struct Editor {
    // Declared before the model so that it outlives it: the model takes its command back when it
    // is destroyed, which needs this object to be there still.
    AppCommands commands;
    QList<VocabularyDraft> saved;
    QStringList events;
    std::unique_ptr<EditVocabularyTermModel> model;

    explicit Editor(VocabularyTermEdit edit = VocabularyTermEdit::newEntry())
    {
        model = std::make_unique<EditVocabularyTermModel>(
            std::move(edit), WindowEnvironment({}, {}, &commands),
            [this](const VocabularyDraft& draft) {
                saved << draft;
                events << QStringLiteral("save");
            },
            [this] { events << QStringLiteral("close"); });
    }
};

} // namespace

class tst_EditVocabularyTermModel : public QObject {
    Q_OBJECT
private slots:
    void texts_data()
    {
        QTest::addColumn<bool>("isNew");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("primary");
        QTest::addColumn<QString>("command");
        QTest::newRow("new") << true << "Add to dictionary"
                             << "Add word"
                             << "Add Dictionary Entry";
        QTest::newRow("existing") << false << "Edit entry"
                                  << "Save"
                                  << "Save Dictionary Entry";
    }
    void texts()
    {
        QFETCH(bool, isNew);
        QFETCH(QString, title);
        QFETCH(QString, primary);
        QFETCH(QString, command);
        Editor e(
            isNew ? VocabularyTermEdit::newEntry() : VocabularyTermEdit { entryID, QStringLiteral("kube"), QString() });
        QCOMPARE(e.model->title(), title);
        QCOMPARE(e.model->primaryTitle(), primary);
        // The subtitle is the same for a new and an existing entry.
        QCOMPARE(e.model->subtitle(),
            QStringLiteral(
                "Everything here goes out with each recording, so dictation writes these words the way you do."));
        // The existing entry is valid as it stands, so its command is lent at once.
        QCOMPARE(e.commands.saveItemEnabled(), !isNew);
        // Gives the new entry a term, without which it has no command to read the title from. For
        // the existing one it replaces "kube" and changes nothing about validity.
        e.model->setTerm(QStringLiteral("okapi"));
        QVERIFY(e.commands.saveItemEnabled());
        QCOMPARE(e.commands.saveItemTitle(), command);
        QCOMPARE(EditVocabularyTermModel::correctionHelp(),
            QStringLiteral("Off: the word is spelled right, dictation just doesn't know it \u2014 add it and it comes "
                           "back spelled your way.\nOn: dictation hears one thing and should write another \u2014 "
                           "\"affect\" for \"effect\", or \"btw\" for \"by the way\"."));
    }

    void opensInTheFormOfItsReplacement_data()
    {
        QTest::addColumn<QString>("replacement");
        QTest::addColumn<bool>("correction");
        QTest::newRow("none") << QString() << false;
        // Blanks alone do not make a correction, so the switch starts off.
        QTest::newRow("blank") << " \n" << false;
        QTest::newRow("a replacement") << "by the way" << true;
    }
    void opensInTheFormOfItsReplacement()
    {
        QFETCH(QString, replacement);
        QFETCH(bool, correction);
        Editor e({ entryID, QStringLiteral("btw"), replacement });
        QCOMPARE(e.model->isCorrection(), correction);
        QCOMPARE(e.model->term(), QStringLiteral("btw"));
        // The replacement is kept as it came, blanks included. Trimming waits until the save.
        QCOMPARE(e.model->replacement(), replacement);
    }

    // The counter, its warning and validity, in the order the rules are checked.
    void lengthAndValidity_data()
    {
        QTest::addColumn<QString>("term");
        QTest::addColumn<bool>("correction");
        QTest::addColumn<QString>("replacement");
        QTest::addColumn<QString>("counter");
        QTest::addColumn<bool>("overLimit");
        QTest::addColumn<bool>("disabled");
        // Three letters short of the limit. The last row adds "abc" to reach exactly 80.
        const QString a77 = QString(77, QLatin1Char('a'));
        QTest::newRow("new") << "" << false << ""
                             << "0 / 80" << false << true;
        QTest::newRow("blank term") << " \n\t " << false << ""
                                    << "0 / 80" << false << true;
        QTest::newRow("plain word") << "okapi" << false << ""
                                    << "5 / 80" << false << false;
        // 3 for "btw", 4 for " -> " and 10 for "by the way" make 17. The blanks around the
        // replacement are left out.
        QTest::newRow("correction") << "btw" << true << " by the way "
                                    << "17 / 80" << false << false;
        // A blank replacement adds neither its blanks nor the arrow, so the counter shows just the
        // term's 3. The form is still disabled, because a correction needs something to write.
        QTest::newRow("switch on, blank replacement") << "btw" << true << "   "
                                                      << "3 / 80" << false << true;
        // The text is there but does not count, and the entry can be saved as a plain word.
        QTest::newRow("switch off ignores the replacement") << "btw" << false << "by the way"
                                                            << "3 / 80" << false << false;
        QTest::newRow("trailing blanks never count") << "btw  " << true << "by the way \n"
                                                     << "17 / 80" << false << false;
        // The term, " -> " and "a" with a family emoji, which is one character.
        QTest::newRow("80 with a family emoji")
            << QString(74, QLatin1Char('a')) << true << "a" + family << "80 / 80" << false << false;
        // 75 letters, 4 for the arrow, "a" and one emoji make 81. In UTF-16 units the emoji alone
        // would be 11, so counting those would already refuse the row before this one.
        QTest::newRow("81 with a family emoji")
            << QString(75, QLatin1Char('a')) << true << "a" + family << "81 / 80" << true << true;
        // Without a correction the arrow adds nothing, so the term has all 80 characters to
        // itself.
        QTest::newRow("81 plain") << QString(81, QLatin1Char('a')) << false << ""
                                  << "81 / 80" << true << true;
        QTest::newRow("80 plain") << a77 + "abc" << false << ""
                                  << "80 / 80" << false << false;
    }
    void lengthAndValidity()
    {
        QFETCH(QString, term);
        QFETCH(bool, correction);
        QFETCH(QString, replacement);
        QFETCH(QString, counter);
        QFETCH(bool, overLimit);
        QFETCH(bool, disabled);
        Editor e;
        e.model->setTerm(term);
        // Set while the switch is still off. The model has to keep the text all the same for the
        // correction rows to find it.
        e.model->setReplacement(replacement);
        e.model->setCorrection(correction);
        QCOMPARE(e.model->counterText(), counter);
        QCOMPARE(e.model->overLimit(), overLimit);
        QCOMPARE(e.model->saveDisabled(), disabled);
        QCOMPARE(e.commands.saveItemEnabled(), !disabled);

        // A disabled form hands nothing over, from the button or the command.
        e.model->save();
        e.commands.performSaveItem();
        // A valid form is handed over twice, once for each of the two calls, since the first save
        // does not use the model up.
        QCOMPARE(e.saved.size(), disabled ? 0 : 2);
    }

    void saveHandsOverTrimmedTextsThenCloses_data()
    {
        QTest::addColumn<VocabularyTermEdit>("edit");
        QTest::addColumn<bool>("correction");
        QTest::addColumn<VocabularyDraft>("draft");
        QTest::newRow("inner spaces stay")
            << VocabularyTermEdit { std::nullopt, QStringLiteral("  New  York \n"), QStringLiteral("\tNYC  ") } << true
            << VocabularyDraft { QStringLiteral("New  York"), QStringLiteral("NYC") };
        // The entry becomes a plain word: the service stores "" as no replacement.
        QTest::newRow("switched off") << VocabularyTermEdit { entryID, QStringLiteral("btw"),
            QStringLiteral("by the way") }
                                      << false << VocabularyDraft { QStringLiteral("btw"), QString() };
        // An entry saved without a change is handed over like any other. The model does not hold
        // it back.
        QTest::newRow("unchanged") << VocabularyTermEdit { entryID, QStringLiteral("btw"),
            QStringLiteral("by the way") }
                                   << true << VocabularyDraft { QStringLiteral("btw"), QStringLiteral("by the way") };
    }
    void saveHandsOverTrimmedTextsThenCloses()
    {
        QFETCH(VocabularyTermEdit, edit);
        QFETCH(bool, correction);
        QFETCH(VocabularyDraft, draft);
        Editor e(edit);
        // A real change in the "switched off" row alone. The other two entries already open with
        // the switch on.
        e.model->setCorrection(correction);
        e.commands.performSaveItem();
        QCOMPARE(e.events, (QStringList { QStringLiteral("save"), QStringLiteral("close") }));
        QCOMPARE(e.saved.size(), 1);
        QVERIFY(e.saved.first() == draft);
    }

    void closeHandsOverNothing()
    {
        Editor e({ entryID, QStringLiteral("btw"), QString() });
        e.model->close();
        // The whole list is compared, so a "save" before or after the "close" would fail as well.
        QCOMPARE(e.events, QStringList { QStringLiteral("close") });
    }

    void theSwitchAsksForTheReplacementsFocusOverATerm()
    {
        Editor e;
        // Counts the requests to move the focus, which a view is expected to carry out. Here none
        // listens but the spy.
        QSignalSpy focus(e.model.get(), &EditVocabularyTermModel::focusReplacementRequested);
        e.model->setCorrection(true);
        // Without a term the user still has to fill in that field first, so the focus is not asked
        // for.
        QCOMPARE(focus.size(), 0);
        e.model->setCorrection(false);
        // A blank term counts as no term, so the next switch to on must stay silent too.
        e.model->setTerm(QStringLiteral(" "));
        e.model->setCorrection(true);
        QCOMPARE(focus.size(), 0);
        e.model->setCorrection(false);
        e.model->setTerm(QStringLiteral("btw"));
        e.model->setReplacement(QStringLiteral("by the way"));
        e.model->setCorrection(true);
        // The first request of the test. A replacement that is already filled in does not prevent
        // it.
        QCOMPARE(focus.size(), 1);
        // Off keeps both texts, and on again shows the replacement as it was.
        e.model->setCorrection(false);
        QCOMPARE(e.model->replacement(), QStringLiteral("by the way"));
        // Still one: turning the switch off asks for nothing.
        QCOMPARE(focus.size(), 1);
    }

    void itsCommandGoesWithIt()
    {
        // The term makes the entry valid without a replacement, so a command is there to be
        // withdrawn.
        auto e = std::make_unique<Editor>(VocabularyTermEdit { entryID, QStringLiteral("btw"), QString() });
        QVERIFY(e->commands.saveItemEnabled());
        // Fading out, it lends nothing.
        e->model->setActive(false);
        QVERIFY(!e->commands.saveItemEnabled());
        e->model->setActive(true);
        QVERIFY(e->commands.saveItemEnabled());
        AppCommands* commands = &e->commands;
        // Destroys the model alone. The Editor stays, and with it the commands object that the
        // next line reads.
        e->model.reset();
        QVERIFY(!commands->saveItemEnabled());
    }
};

QUORVIK_TEST_GUILESS_MAIN(tst_EditVocabularyTermModel)

} // namespace EditVocabularyTermModelTests

#include "tst_EditVocabularyTermModel.moc"
