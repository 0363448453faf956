/*
 * Checks the transform editor's model without a window: its texts, its two size limits, and what a
 * save hands over. Each test builds an Editor, whose callbacks record drafts and the order of save
 * and close. Changes go in through the model's setters, and results are read both from the model
 * and from the AppCommands object it lends its Save command to. The two must agree, since a user
 * can save from the button or from the command.
 */
#include "Views/Modals/EditTransformModel.h"
#include "Views/Window/AppCommands.h"

#include "support/TestEntry.h"

#include <QTest>

namespace EditTransformModelTests {

using namespace quorvik;
using Mode = EditTransformModel::Mode;

namespace {

// Stands in for the screen that shows the editor. The callbacks capture `this`, so the object has
// to stay where it was built.
struct Editor {
    // Declared before the model, which is given its address, so that it is destroyed after it.
    AppCommands commands;
    QList<TransformDraft> saved;
    // Records "save" and "close" in one list, which is what lets a test check their order.
    QStringList events;
    std::unique_ptr<EditTransformModel> model;

    explicit Editor(Mode mode = Mode::create, EditTransformModel::Initial initial = {})
    {
        model = std::make_unique<EditTransformModel>(
            mode, std::move(initial), WindowEnvironment({}, {}, &commands),
            [this](const TransformDraft& draft) {
                saved << draft;
                events << QStringLiteral("save");
            },
            [this] { events << QStringLiteral("close"); });
    }
};

} // namespace

class tst_EditTransformModel : public QObject {
    Q_OBJECT
private slots:
    void texts_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("primary");
        QTest::addColumn<QString>("command");
        QTest::newRow("create") << int(Mode::create) << "New transform"
                                << "Create"
                                << "Create Transform";
        QTest::newRow("edit") << int(Mode::edit) << "Edit transform"
                              << "Save"
                              << "Save Transform";
    }
    void texts()
    {
        QFETCH(int, mode);
        QFETCH(QString, title);
        QFETCH(QString, primary);
        QFETCH(QString, command);
        // Name and prompt are filled in, so the form is valid from the start and the Save command
        // can be checked without calling a setter.
        Editor e(
            Mode(mode), { QStringLiteral("Polish"), QString(), QStringLiteral("Fix it"), QStringLiteral("pencil") });
        QCOMPARE(e.model->title(), title);
        QCOMPARE(e.model->primaryTitle(), primary);
        QCOMPARE(e.model->subtitle(),
            QStringLiteral("Customize the name, description, and prompt that fires when this transform runs."));
        QVERIFY(e.commands.saveItemEnabled());
        QCOMPARE(e.commands.saveItemTitle(), command);
        // The order counts as well as the content, because the lists are compared element by
        // element.
        QCOMPARE(EditTransformModel::glyphChoices(),
            (QStringList { "sparkles", "pencil", "text.justify.left", "bubble.left", "list.bullet", "envelope",
                "wand.and.stars" }));
        // Every tile is called aloud by a name, never by its symbol's.
        for (const QString& glyph : EditTransformModel::glyphChoices())
            QVERIFY2(
                !EditTransformModel::glyphName(glyph).contains(u'.') && EditTransformModel::glyphName(glyph) != glyph,
                qPrintable(glyph));
        QCOMPARE(EditTransformModel::glyphName(QStringLiteral("wand.and.stars")), QStringLiteral("Magic wand"));
        // "star" is not among the choices, and a glyph without a name of its own comes back
        // unchanged.
        QCOMPARE(EditTransformModel::glyphName(QStringLiteral("star")), QStringLiteral("star"));
    }

    // `overLimit` and `disabled` are separate columns because a form can be unfit to save without
    // being too long, as the empty and blank rows show.
    void lengthAndValidity_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("prompt");
        QTest::addColumn<QString>("counter");
        QTest::addColumn<bool>("overLimit");
        QTest::addColumn<bool>("disabled");
        QTest::newRow("empty") << ""
                               << ""
                               << "0 / 2000" << false << true;
        QTest::newRow("blank name") << " \n "
                                    << "Fix it"
                                    << "6 / 2000" << false << true;
        // Blanks count towards the length, hence 3, yet a prompt made only of them is treated as
        // empty when validity is decided.
        QTest::newRow("blank prompt") << "Polish"
                                      << "\n\t "
                                      << "3 / 2000" << false << true;
        QTest::newRow("valid") << "Polish"
                               << "Fix it"
                               << "6 / 2000" << false << false;
        // The limit is inclusive: 2000 characters can be saved, and the next row, with one more,
        // cannot.
        QTest::newRow("2000") << "Polish" << QString(2000, QLatin1Char('p')) << "2000 / 2000" << false << false;
        QTest::newRow("2001") << "Polish" << QString(2001, QLatin1Char('p')) << "2001 / 2000" << true << true;
        // Counted untrimmed, although the saved prompt would be trimmed.
        QTest::newRow("1999 and two trailing spaces") << "Polish" << QString(1999, QLatin1Char('p')) + "  "
                                                      << "2001 / 2000" << true << true;
        // The letter and its combining accent are two UTF-16 units, so a counter built on
        // QString::size() would show 2 here.
        QTest::newRow("an accent is one character")
            << "Polish" << QStringLiteral("e\u0301") << "1 / 2000" << false << false;
    }
    void lengthAndValidity()
    {
        QFETCH(QString, name);
        QFETCH(QString, prompt);
        QFETCH(QString, counter);
        QFETCH(bool, overLimit);
        QFETCH(bool, disabled);
        Editor e;
        e.model->setName(name);
        e.model->setPrompt(prompt);
        QCOMPARE(e.model->counterText(), counter);
        QCOMPARE(e.model->overLimit(), overLimit);
        QCOMPARE(e.model->saveDisabled(), disabled);
        // Nothing is called between the setters and this check, so the command has to follow the
        // model by itself.
        QCOMPARE(e.commands.saveItemEnabled(), !disabled);
        // Called for disabled forms too: save() itself must refuse, not just the button in front
        // of it.
        e.model->save();
        QCOMPARE(e.saved.size(), disabled ? 0 : 1);
    }

    // Characters are counted as the user sees them, bytes as they are stored: 2,000 long
    // combining sequences pass the first count and are held back by the second.
    void whatASaveStoresIsBoundedByBytes_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("prompt");
        QTest::addColumn<QString>("message");
        // U+0301 takes two bytes in UTF-8, so 260 of them make the 520 bytes. With the "e" before
        // them, one visible character takes 521.
        const QString marks = QString(260, QChar(0x0301)); // one character, 520 bytes
        // 2000 times 4 bytes is 8000, well under 32 KB, so the empty message means that this
        // prompt can be saved.
        QTest::newRow("2,000 four-byte characters")
            << "Polish" << QStringLiteral("\U0001F600").repeated(2000) << QString();
        // 2000 times 521 bytes is 1,042,000, and divided by 1024 that is about 1017.6, shown as
        // 1018: the size is rounded up to whole KB.
        QTest::newRow("2,000 long combining sequences") << "Polish" << (QStringLiteral("e") + marks).repeated(2000)
                                                        << "Too large to save: 1018 KB of text, 32 KB at most";
        // The name counts towards the size as well. 40,000 bytes are a little over 39 KB, which
        // rounds up to 40.
        QTest::newRow("a name past the bound") << QString(40'000, QLatin1Char('n')) << QStringLiteral("Fix it")
                                               << "Too large to save: 40 KB of text, 32 KB at most";
    }
    void whatASaveStoresIsBoundedByBytes()
    {
        QFETCH(QString, name);
        QFETCH(QString, prompt);
        QFETCH(QString, message);
        Editor e;
        e.model->setName(name);
        e.model->setPrompt(prompt);
        // Holds for every row, so it is the byte limit alone that disables a save here. A 40,000
        // character name does not set this flag either.
        QVERIFY(!e.model->overLimit());
        QCOMPARE(e.model->sizeMessage(), message);
        // The message and the disabled state go together: a form refused for its size says why,
        // and one that fits shows no message.
        QCOMPARE(e.model->saveDisabled(), !message.isEmpty());
        QCOMPARE(e.commands.saveItemEnabled(), message.isEmpty());
        e.model->save();
        QCOMPARE(e.saved.size(), message.isEmpty() ? 1 : 0);
    }

    void saveHandsOverTrimmedTextsThenCloses_data()
    {
        // `glyph` is what the editor opens with, `clicked` the tile chosen afterwards, where an
        // empty text means no click, and `saved` the glyph expected in the draft.
        QTest::addColumn<QString>("glyph");
        QTest::addColumn<QString>("clicked");
        QTest::addColumn<QString>("saved");
        QTest::newRow("a tile") << "sparkles"
                                << "envelope"
                                << "envelope";
        // A glyph none of the tiles names stays as it came.
        QTest::newRow("unknown glyph kept") << "star.fill"
                                            << ""
                                            << "star.fill";
    }
    void saveHandsOverTrimmedTextsThenCloses()
    {
        QFETCH(QString, glyph);
        QFETCH(QString, clicked);
        QFETCH(QString, saved);
        // Only the outer blanks may go. " Fix\n\n  it  " becomes "Fix\n\n  it", with the blank
        // line and the indent inside it kept.
        Editor e(Mode::edit, { QStringLiteral("  Polish "), QString(), QStringLiteral(" Fix\n\n  it  "), glyph });
        if (!clicked.isEmpty())
            e.model->setGlyph(clicked);
        // The description comes through its setter while name and prompt come from the initial
        // values, so trimming is checked for both ways in.
        e.model->setDescription(QStringLiteral("\tShort one "));
        e.commands.performSaveItem();
        // The draft has to be handed over before the editor closes, and one save gives exactly one
        // of each.
        QCOMPARE(e.events, (QStringList { QStringLiteral("save"), QStringLiteral("close") }));
        QCOMPARE(e.saved.size(), 1);
        QVERIFY(e.saved.first()
            == (TransformDraft {
                QStringLiteral("Polish"), QStringLiteral("Short one"), QStringLiteral("Fix\n\n  it"), saved }));
    }

    void anEmptyDescriptionIsAllowed()
    {
        // No glyph is given here, and the model answers "sparkles" for it. Unlike the name and the
        // prompt, the description may stay empty.
        Editor e(Mode::create, { QStringLiteral("Polish"), QString(), QStringLiteral("Fix it") });
        QCOMPARE(e.model->glyph(), QStringLiteral("sparkles"));
        e.model->save();
        QCOMPARE(e.saved.size(), 1);
        QCOMPARE(e.saved.first().description, QString());
    }
};

QUORVIK_TEST_GUILESS_MAIN(tst_EditTransformModel)

} // namespace EditTransformModelTests

#include "tst_EditTransformModel.moc"
