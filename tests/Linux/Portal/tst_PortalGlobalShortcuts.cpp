#include "Linux/Portal/PortalGlobalShortcuts.h"

#include "Hotkeys/QuorvikHotkeyID.h"
#include "Linux/Portal/PortalShortcut.h"
#include "support/FakeGlobalHotkeys.h"
#include "support/TestEntry.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

namespace PortalGlobalShortcutsTests {

using namespace quorvik;
using namespace quorvik::test;

namespace {
// The desktop portal's GlobalShortcuts interface as a desktop that binds what it is
// asked (the preferred trigger as the trigger) speaks it, on a connection of its own on
// the session bus, under the portal's own name; or, with `bindNothing`, as one that
// answers with no shortcut bound. `press` and `release` send Activated and Deactivated.
class FakeGlobalShortcutsPortal : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.GlobalShortcuts")
public:
    FakeGlobalShortcutsPortal()
        : m_bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("fake-portal")))
    {
        PortalShortcut::registerTypes();
        m_registered = m_bus.registerObject(
                           QStringLiteral("/org/freedesktop/portal/desktop"), this, QDBusConnection::ExportAllSlots)
            && m_bus.registerService(QStringLiteral("org.freedesktop.portal.Desktop"));
    }
    ~FakeGlobalShortcutsPortal() override
    {
        m_bus.unregisterService(QStringLiteral("org.freedesktop.portal.Desktop"));
        m_bus.unregisterObject(QStringLiteral("/org/freedesktop/portal/desktop"));
        QDBusConnection::disconnectFromBus(QStringLiteral("fake-portal"));
    }

    bool isReady() const { return m_registered; }
    bool bindNothing = false;
    int sessionsMade = 0;
    QString session; // the latest
    QList<PortalShortcut> bound; // the latest BindShortcuts' shortcuts, as asked

    void press(const QString& shortcut) { send(QStringLiteral("Activated"), shortcut); }
    void release(const QString& shortcut) { send(QStringLiteral("Deactivated"), shortcut); }
    // The user gave the shortcut another trigger in the desktop's settings.
    void change(const QString& shortcut, const QString& trigger)
    {
        QList<PortalShortcut> changed = answered();
        for (PortalShortcut& s : changed) {
            if (s.id == shortcut)
                s.properties.insert(QStringLiteral("trigger_description"), trigger);
        }
        QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/portal/desktop"),
            QStringLiteral("org.freedesktop.portal.GlobalShortcuts"), QStringLiteral("ShortcutsChanged"));
        signal << QVariant::fromValue(QDBusObjectPath(session)) << QVariant::fromValue(changed);
        m_bus.send(signal);
    }

public slots:
    QDBusObjectPath CreateSession(const QVariantMap& options)
    {
        ++sessionsMade;
        const QString sender = senderPart();
        session = QStringLiteral("/org/freedesktop/portal/desktop/session/") + sender + u'/'
            + options.value(QStringLiteral("session_handle_token")).toString();
        const QString request = requestPath(options);
        respond(request, { { QStringLiteral("session_handle"), session } });
        return QDBusObjectPath(request);
    }
    QDBusObjectPath BindShortcuts(const QDBusObjectPath& sessionHandle, const QList<quorvik::PortalShortcut>& shortcuts,
        const QString&, const QVariantMap& options)
    {
        (void)sessionHandle;
        bound = shortcuts;
        const QString request = requestPath(options);
        respond(request,
            { { QStringLiteral("shortcuts"),
                QVariant::fromValue(bindNothing ? QList<PortalShortcut>() : answered()) } });
        return QDBusObjectPath(request);
    }

private:
    QList<PortalShortcut> answered() const
    {
        QList<PortalShortcut> out;
        for (const PortalShortcut& s : bound) {
            out.append({ s.id,
                { { QStringLiteral("description"), s.properties.value(QStringLiteral("description")) },
                    { QStringLiteral("trigger_description"),
                        s.properties.value(QStringLiteral("preferred_trigger")) } } });
        }
        return out;
    }
    QString senderPart() const
    {
        QString sender = message().service();
        return sender.remove(0, 1).replace(u'.', u'_');
    }
    QString requestPath(const QVariantMap& options) const
    {
        return QStringLiteral("/org/freedesktop/portal/desktop/request/") + senderPart() + u'/'
            + options.value(QStringLiteral("handle_token")).toString();
    }
    // After the method's own reply, as the portal answers.
    void respond(const QString& request, const QVariantMap& results)
    {
        QTimer::singleShot(0, this, [this, request, results] {
            QDBusMessage signal = QDBusMessage::createSignal(
                request, QStringLiteral("org.freedesktop.portal.Request"), QStringLiteral("Response"));
            signal << 0u << results;
            m_bus.send(signal);
        });
    }
    void send(const QString& name, const QString& shortcut)
    {
        QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/portal/desktop"),
            QStringLiteral("org.freedesktop.portal.GlobalShortcuts"), name);
        signal << QVariant::fromValue(QDBusObjectPath(session)) << shortcut << qulonglong(0) << QVariantMap();
        m_bus.send(signal);
    }

    QDBusConnection m_bus;
    bool m_registered = false;
};

constexpr std::uint16_t spaceKey = 49;
constexpr std::uint16_t vKey = 9;
constexpr std::uint32_t shift = 0x200;
constexpr std::uint32_t command = 0x100;
constexpr std::uint32_t control = 0x1000;
constexpr std::uint32_t option = 0x800;
constexpr std::uint32_t record = std::uint32_t(QuorvikHotkeyID::record);
constexpr std::uint32_t privatePaste = std::uint32_t(QuorvikHotkeyID::privatePaste);

struct Fixture {
    FakeGlobalShortcutsPortal portal;
    FakeGlobalHotkeys* fallback = new FakeGlobalHotkeys;
    PortalGlobalShortcuts shortcuts { std::unique_ptr<GlobalHotkeys>(fallback) };
    QList<QPair<std::uint32_t, bool>> events;

    Fixture()
    {
        shortcuts.setHandler([this](std::uint32_t id, bool pressed) { events.append({ id, pressed }); });
    }
    bool registerBoth()
    {
        return shortcuts.registerHotkey(record, spaceKey, shift | command)
            && shortcuts.registerHotkey(privatePaste, vKey, shift | command);
    }
};

} // namespace

class tst_PortalGlobalShortcuts : public QObject {
    Q_OBJECT
private slots:
    void triggersInThePortalsForm_data()
    {
        QTest::addColumn<int>("keyCode");
        QTest::addColumn<std::uint32_t>("modifiers");
        QTest::addColumn<QString>("trigger");
        QTest::newRow("record") << int(spaceKey) << (shift | command) << QStringLiteral("SHIFT+LOGO+space");
        QTest::newRow("all four") << int(vKey) << (shift | command | control | option)
                                  << QStringLiteral("CTRL+ALT+SHIFT+LOGO+v");
        QTest::newRow("a bare key") << 122 << 0u << QStringLiteral("F1");
    }
    void triggersInThePortalsForm()
    {
        QFETCH(int, keyCode);
        QFETCH(std::uint32_t, modifiers);
        QFETCH(QString, trigger);
        QCOMPARE(PortalGlobalShortcuts::preferredTrigger(std::uint16_t(keyCode), modifiers), std::optional(trigger));
    }

    // The hotkeys are bound in one session with their combinations as preferred
    // triggers; the desktop's Activated and Deactivated are the press and the release.
    void boundWithTheirTriggersAndPressedByTheDesktop()
    {
        Fixture f;
        QVERIFY(f.portal.isReady());
        QVERIFY(f.registerBoth());
        QTRY_COMPARE(f.shortcuts.status(), PortalGlobalShortcuts::Status::bound);
        QCOMPARE(f.portal.sessionsMade, 1); // both registrations, one binding
        QCOMPARE(f.portal.bound.size(), 2);
        QCOMPARE(f.portal.bound[0].id, QStringLiteral("quorvik-1"));
        QCOMPARE(f.portal.bound[0].properties.value(QStringLiteral("preferred_trigger")).toString(),
            QStringLiteral("SHIFT+LOGO+space"));
        QVERIFY(!f.portal.bound[0].properties.value(QStringLiteral("description")).toString().isEmpty());
        QCOMPARE(f.shortcuts.triggerDescription(record), QStringLiteral("SHIFT+LOGO+space"));
        QVERIFY(f.fallback->registrations.isEmpty());

        f.portal.press(QStringLiteral("quorvik-1"));
        f.portal.release(QStringLiteral("quorvik-1"));
        f.portal.press(QStringLiteral("quorvik-2"));
        f.portal.press(QStringLiteral("someone-elses"));
        QTRY_COMPARE(f.events.size(), 3);
        const QList<QPair<std::uint32_t, bool>> expected { { record, true }, { record, false },
            { privatePaste, true } };
        QCOMPARE(f.events, expected);
    }

    // Hold and double tap are the record key's timing of presses and releases; the
    // desktop's signals keep their order, and a held key gives one press and one
    // release however long it is held.
    void aHoldAndADoubleTapArriveInOrder()
    {
        Fixture f;
        QVERIFY(f.registerBoth());
        QTRY_COMPARE(f.shortcuts.status(), PortalGlobalShortcuts::Status::bound);
        // Double tap: two presses and releases; then a hold.
        for (int i = 0; i < 2; ++i) {
            f.portal.press(QStringLiteral("quorvik-1"));
            f.portal.release(QStringLiteral("quorvik-1"));
        }
        f.portal.press(QStringLiteral("quorvik-1"));
        QTRY_COMPARE(f.events.size(), 5);
        QCOMPARE(f.events.last(), qMakePair(record, true));
        f.portal.release(QStringLiteral("quorvik-1"));
        QTRY_COMPARE(f.events.size(), 6);
        for (int i = 0; i < 6; ++i)
            QCOMPARE(f.events[i], qMakePair(record, i % 2 == 0));
    }

    // The user gave the shortcut another key in the desktop's settings.
    void theUsersChangeIsFollowed()
    {
        Fixture f;
        QVERIFY(f.registerBoth());
        QTRY_COMPARE(f.shortcuts.status(), PortalGlobalShortcuts::Status::bound);
        QSignalSpy changed(&f.shortcuts, &PortalGlobalShortcuts::triggersChanged);
        f.portal.change(QStringLiteral("quorvik-1"), QStringLiteral("Meta+F9"));
        QTRY_COMPARE(f.shortcuts.triggerDescription(record), QStringLiteral("Meta+F9"));
        QCOMPARE(f.shortcuts.triggerDescription(privatePaste), QStringLiteral("SHIFT+LOGO+v"));
        QCOMPARE(changed.count(), 1);
    }

    // A desktop that binds nothing (the answer KWin gives a program it cannot name) is
    // no road: every hotkey goes to the fallback from then on, later ones too.
    void anEmptyAnswerFallsBack()
    {
        Fixture f;
        f.portal.bindNothing = true;
        QVERIFY(f.registerBoth());
        QTRY_COMPARE(f.shortcuts.status(), PortalGlobalShortcuts::Status::fellBack);
        QCOMPARE(f.fallback->ids(), (QList<std::uint32_t> { record, privatePaste }));
        const auto later = f.shortcuts.registerHotkey(std::uint32_t(QuorvikHotkeyID::cancel), 53, 0);
        QVERIFY(later);
        QCOMPARE(f.fallback->ids().size(), 3);
        f.shortcuts.unregisterHotkey(*later);
        QCOMPARE(f.fallback->ids().size(), 2);
        QVERIFY(f.shortcuts.triggerDescription(record).isEmpty());
    }

    // No portal on the bus at all: the same fallback, not a silent nothing.
    void noPortalFallsBack()
    {
        auto* fallback = new FakeGlobalHotkeys;
        PortalGlobalShortcuts shortcuts { std::unique_ptr<GlobalHotkeys>(fallback) };
        QVERIFY(shortcuts.registerHotkey(record, spaceKey, shift | command));
        QTRY_COMPARE(shortcuts.status(), PortalGlobalShortcuts::Status::fellBack);
        QCOMPARE(fallback->ids(), QList<std::uint32_t> { record });
    }
};

QUORVIK_TEST_GUILESS_MAIN(tst_PortalGlobalShortcuts)

} // namespace PortalGlobalShortcutsTests

#include "tst_PortalGlobalShortcuts.moc"
