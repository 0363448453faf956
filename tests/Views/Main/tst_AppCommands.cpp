/*
 * Checks how menu commands find their target. AppCommands keeps a title and an action per slot,
 * published by an owner object, and falls back to built-in titles and a default new-window action
 * when a slot is empty. Sidebar steps first look at the focused object, since in editable text
 * they move the cursor instead. WindowEnvironment is the handle through which views reach
 * notifications, modals and these commands, and it must also work with nothing behind it.
 */
#include "Views/Window/AppCommands.h"
#include "Views/Window/WindowEnvironment.h"

#include "support/TestEntry.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace AppCommandsTests {

using namespace quorvik;
using Slot = AppCommands::Slot;

class tst_AppCommands : public QObject {
    Q_OBJECT
private slots:
    void fallbacksWhileNothingIsPublished()
    {
        int opened = 0;
        // The callback is the fallback for the new-item command; it runs when no screen has
        // published an action for that slot.
        AppCommands commands([&] { ++opened; });
        QCOMPARE(commands.newItemTitle(), QStringLiteral("New Window"));
        QCOMPARE(commands.saveItemTitle(), QStringLiteral("Save"));
        QCOMPARE(commands.findTitle(), QStringLiteral("Find…"));
        QVERIFY(!commands.saveItemEnabled());
        QVERIFY(!commands.findEnabled());
        QVERIFY(!commands.previousSidebarEnabled());
        commands.performNewItem();
        QCOMPARE(opened, 1);
        // Nothing to save, no find panel, no sidebar command: all inert.
        commands.performSaveItem();
        commands.performFind();
        commands.performSidebarStep(Slot::nextSidebar, nullptr);
    }

    void publicationLastsAsLongAsItsOwner()
    {
        int opened = 0;
        AppCommands commands([&] { ++opened; });
        QSignalSpy changed(&commands, &AppCommands::changed);
        int found = 0;
        // The owner is a heap object so that the test can end its life midway, while commands
        // lives on.
        auto screen = std::make_unique<QObject>();
        commands.publish(Slot::find, { QStringLiteral("Find in Logs"), [&] { ++found; } }, screen.get());
        QCOMPARE(commands.findTitle(), QStringLiteral("Find in Logs"));
        commands.performFind();
        QCOMPARE(found, 1);

        // Another owner cannot withdraw it; a later publication replaces it.
        QObject other;
        commands.withdraw(Slot::find, &other);
        QVERIFY(commands.findEnabled());

        int created = 0;
        // Same owner as the find command, so destroying it later has to empty both slots.
        commands.publish(Slot::newItem, { QStringLiteral("New Term"), [&] { ++created; } }, screen.get());
        commands.performNewItem();
        QCOMPARE(created, 1);
        // The published action ran in place of the fallback, not in addition to it.
        QCOMPARE(opened, 0);

        screen.reset();
        QVERIFY(!commands.findEnabled());
        QCOMPARE(commands.newItemTitle(), QStringLiteral("New Window"));
        commands.performNewItem();
        QCOMPARE(opened, 1);
        // Two publications and two slots emptied with their owner make four changes; the lower
        // bound leaves room for extra signals.
        QVERIFY(changed.size() >= 4);
    }

    // Both an input and a multi-line edit count as editing. Read-only and disabled inputs do not,
    // although they have a cursor, so there the sidebar command runs.
    void sidebarStepsMoveTheCursorInEditableText_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<bool>("editing");
        QTest::newRow("text input") << QStringLiteral("TextInput { text: \"hello\"; cursorPosition: 2 }") << true;
        QTest::newRow("text edit") << QStringLiteral("TextEdit { text: \"hello\"; cursorPosition: 2 }") << true;
        QTest::newRow("read-only input") << QStringLiteral(
            "TextInput { text: \"hello\"; readOnly: true; cursorPosition: 2 }")
                                         << false;
        QTest::newRow("disabled input") << QStringLiteral(
            "TextInput { text: \"hello\"; enabled: false; cursorPosition: 2 }")
                                        << false;
        QTest::newRow("plain item") << QStringLiteral("Item { }") << false;
    }

    void sidebarStepsMoveTheCursorInEditableText()
    {
        QFETCH(QString, item);
        QFETCH(bool, editing);
        QQmlEngine engine;
        QQmlComponent component(&engine);
        component.setData(("import QtQuick\n" + item).toUtf8(), QUrl());
        std::unique_ptr<QObject> focus(component.create());
        QVERIFY2(focus, qPrintable(component.errorString()));

        AppCommands commands;
        int previous = 0;
        int next = 0;
        // Declared after commands and so destroyed before it: the owner ends while the
        // publications can still be withdrawn.
        QObject window;
        commands.publish(
            Slot::previousSidebar, { QStringLiteral("Previous Sidebar Item"), [&] { ++previous; } }, &window);
        commands.publish(Slot::nextSidebar, { QStringLiteral("Next Sidebar Item"), [&] { ++next; } }, &window);

        QCOMPARE(AppCommands::isEditingText(focus.get()), editing);
        commands.performSidebarStep(Slot::nextSidebar, focus.get());
        if (editing) {
            // From position 2 in "hello" the next step goes to the end, 5, and the previous step
            // to the start, 0. Neither published action may run.
            QCOMPARE(focus->property("cursorPosition").toInt(), 5);
            commands.performSidebarStep(Slot::previousSidebar, focus.get());
            QCOMPARE(focus->property("cursorPosition").toInt(), 0);
            QCOMPARE(next + previous, 0);
        } else {
            QCOMPARE(next, 1);
        }
    }

    void emptyEnvironmentDoesNothing()
    {
        const WindowEnvironment none;
        none.showNotification(AppNotification(QStringLiteral("t"), std::nullopt, AppNotification::Style::error));
        // Nothing shows there, so nothing can be undone: the offer ends at once.
        QStringList ended;
        // The second argument is a pair of callbacks, one for undoing and one for the offer's end.
        // Exactly the second must have run when the call returns.
        none.showNotification(AppNotification(QStringLiteral("u"), std::nullopt, AppNotification::Style::information),
            { [&ended] { ended << "undo"; }, [&ended] { ended << "gone"; } });
        QCOMPARE(ended, QStringList { "gone" });
        none.presentModal(ModalKind::testMic());
        // With no AppCommands behind the environment the publication is dropped, so its action
        // must never run.
        none.publish(Slot::find, { QStringLiteral("Find"), [] { QFAIL("ran"); } }, nullptr);
        QVERIFY(!none.commands());

        AppCommands commands;
        std::optional<ModalKind> modal;
        int banners = 0;
        // The same calls now reach the three targets: a banner callback, a modal setter and the
        // commands. Closing a modal arrives at the setter as an empty optional.
        const WindowEnvironment window([&](const AppNotification&, const AppNotificationCenter::Undo&) { ++banners; },
            [&](const std::optional<ModalKind>& value) { modal = value; }, &commands);
        window.showNotification(AppNotification(QStringLiteral("t"), std::nullopt, AppNotification::Style::error));
        window.presentModal(ModalKind::testMic());
        QCOMPARE(banners, 1);
        QVERIFY(modal == ModalKind::testMic());
        window.closeModal();
        QVERIFY(!modal);
    }
};

QUORVIK_TEST_MAIN(tst_AppCommands)

} // namespace AppCommandsTests

#include "tst_AppCommands.moc"
