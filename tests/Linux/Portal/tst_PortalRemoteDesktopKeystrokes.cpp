#include "Linux/Portal/PortalRemoteDesktopKeystrokes.h"

#include "support/LogCapture.h"
#include "support/TestEntry.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

namespace PortalRemoteDesktopKeystrokesTests {

using namespace quorvik;

namespace {

// The RemoteDesktop portal as a desktop speaks it, under the portal's name on a
// connection of its own: the user's answer to Start is `startAnswer` (0 granted, 1
// declined, none: the request stays unanswered, as behind a dialog nobody clicks), and
// every key symbol it is told to press or release is kept.
class FakeRemoteDesktopPortal : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.RemoteDesktop")
public:
    FakeRemoteDesktopPortal()
        : m_bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("fake-remote-desktop")))
    {
        m_ready = m_bus.registerObject(
                      QStringLiteral("/org/freedesktop/portal/desktop"), this, QDBusConnection::ExportAllSlots)
            && m_bus.registerService(QStringLiteral("org.freedesktop.portal.Desktop"));
    }
    ~FakeRemoteDesktopPortal() override
    {
        m_bus.unregisterService(QStringLiteral("org.freedesktop.portal.Desktop"));
        m_bus.unregisterObject(QStringLiteral("/org/freedesktop/portal/desktop"));
        QDBusConnection::disconnectFromBus(QStringLiteral("fake-remote-desktop"));
    }

    bool isReady() const { return m_ready; }
    std::optional<uint> startAnswer = 0u;
    uint devicesAsked = 0;
    QList<QPair<int, uint>> keys; // keysym, pressed
    QString session;
    // Keys' answers kept back until `answerHeldKey`, as a busy portal gives them.
    bool holdAnswers = false;
    QList<QDBusMessage> held;

    void answerHeldKey() { m_bus.send(held.takeFirst()); }
    // Whatever the program sent before now has reached this portal: a call of its
    // connection's answered here comes after them.
    bool caughtUpWith(const QDBusConnection& program)
    {
        QDBusMessage ping = QDBusMessage::createMethodCall(m_bus.baseService(), QStringLiteral("/"),
            QStringLiteral("org.freedesktop.DBus.Peer"), QStringLiteral("Ping"));
        QDBusPendingCallWatcher watcher(program.asyncCall(ping));
        return QTest::qWaitFor([&] { return watcher.isFinished(); }, 10000) && !watcher.isError();
    }

    // The desktop ends the session (its user revoked it).
    void closeSession()
    {
        m_bus.send(QDBusMessage::createSignal(
                       session, QStringLiteral("org.freedesktop.portal.Session"), QStringLiteral("Closed"))
            << QVariantMap());
    }

public slots:
    QDBusObjectPath CreateSession(const QVariantMap& options)
    {
        session = QStringLiteral("/org/freedesktop/portal/desktop/session/") + sender() + u'/'
            + options.value(QStringLiteral("session_handle_token")).toString();
        return respond(options, 0, { { QStringLiteral("session_handle"), session } });
    }
    QDBusObjectPath SelectDevices(const QDBusObjectPath&, const QVariantMap& options)
    {
        devicesAsked = options.value(QStringLiteral("types")).toUInt();
        return respond(options, 0, {});
    }
    QDBusObjectPath Start(const QDBusObjectPath&, const QString&, const QVariantMap& options)
    {
        if (!startAnswer)
            return QDBusObjectPath(requestPath(options));
        return respond(options, *startAnswer, { { QStringLiteral("devices"), *startAnswer == 0 ? 1u : 0u } });
    }
    void NotifyKeyboardKeysym(const QDBusObjectPath&, const QVariantMap&, int keysym, uint state)
    {
        keys.append({ keysym, state });
        if (holdAnswers) {
            setDelayedReply(true);
            held.append(message().createReply());
        }
    }

private:
    QString sender() const
    {
        QString name = message().service();
        return name.remove(0, 1).replace(u'.', u'_');
    }
    QString requestPath(const QVariantMap& options) const
    {
        return QStringLiteral("/org/freedesktop/portal/desktop/request/") + sender() + u'/'
            + options.value(QStringLiteral("handle_token")).toString();
    }
    QDBusObjectPath respond(const QVariantMap& options, uint response, const QVariantMap& results)
    {
        const QString request = requestPath(options);
        QTimer::singleShot(0, this, [this, request, response, results] {
            QDBusMessage signal = QDBusMessage::createSignal(
                request, QStringLiteral("org.freedesktop.portal.Request"), QStringLiteral("Response"));
            signal << response << results;
            m_bus.send(signal);
        });
        return QDBusObjectPath(request);
    }

    QDBusConnection m_bus;
    bool m_ready = false;
};

constexpr int controlL = 0xffe3;
constexpr int shiftL = 0xffe1;
constexpr int letterV = 0x76;

} // namespace

class tst_PortalRemoteDesktopKeystrokes : public QObject {
    Q_OBJECT
private slots:
    // The keyboard alone is asked for; once the desktop gave it, the paste keys go out
    // as key symbols, pressed in order and released in reverse.
    void aGrantedKeyboardTypesThePasteChord_data()
    {
        QTest::addColumn<KeystrokeSender::Chord>("chord");
        QTest::addColumn<QList<int>>("pressed");
        QTest::newRow("standard") << KeystrokeSender::Chord::standard << QList<int> { controlL, letterV };
        QTest::newRow("terminal") << KeystrokeSender::Chord::terminal << QList<int> { controlL, shiftL, letterV };
        QTest::newRow("primary") << KeystrokeSender::Chord::primarySelection << QList<int> { shiftL, 0xff63 };
    }
    void aGrantedKeyboardTypesThePasteChord()
    {
        QFETCH(KeystrokeSender::Chord, chord);
        QFETCH(QList<int>, pressed);
        FakeRemoteDesktopPortal portal;
        QVERIFY(portal.isReady());
        PortalRemoteDesktopKeystrokes keys;
        QTRY_COMPARE(keys.status(), PortalRemoteDesktopKeystrokes::Status::ready);
        QCOMPARE(portal.devicesAsked, 1u);
        QVERIFY(keys.postPaste(chord));
        QList<QPair<int, uint>> expected;
        for (int keysym : pressed)
            expected.append({ keysym, 1u });
        for (auto it = pressed.crbegin(); it != pressed.crend(); ++it)
            expected.append({ *it, 0u });
        QTRY_COMPARE(portal.keys, expected);
    }

    // Typing in place of the clipboard: each character is its key symbol, pressed and
    // let go; a text with a character outside what every Latin layout has is refused
    // whole (the desktop would drop that key symbol and type the rest).
    void typingSendsEachCharactersKeySymbol_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QList<int>>("typed"); // empty: refused
        QTest::newRow("ASCII, a line break, a tab")
            << QStringLiteral("Hi, 2~\n\t") << QList<int> { 'H', 'i', ',', ' ', '2', '~', 0xff0d, 0xff09 };
        QTest::newRow("accented") << QStringLiteral("café") << QList<int> {};
        QTest::newRow("Cyrillic") << QStringLiteral("привет") << QList<int> {};
        QTest::newRow("emoji") << QStringLiteral("ok 👍") << QList<int> {};
        QTest::newRow("a control character") << QStringLiteral("a\u0007b") << QList<int> {};
    }
    void typingSendsEachCharactersKeySymbol()
    {
        QFETCH(QString, text);
        QFETCH(QList<int>, typed);
        FakeRemoteDesktopPortal portal;
        QVERIFY(portal.isReady());
        PortalRemoteDesktopKeystrokes keys(PortalRemoteDesktopKeystrokes::Paste::typing);
        QVERIFY(keys.typesText());
        QTRY_COMPARE(keys.status(), PortalRemoteDesktopKeystrokes::Status::ready);
        QCOMPARE(keys.canType(text), !typed.isEmpty());
        QCOMPARE(keys.typeText(text), !typed.isEmpty());
        QList<QPair<int, uint>> expected;
        for (int keysym : typed)
            expected << QPair<int, uint> { keysym, 1u } << QPair<int, uint> { keysym, 0u };
        if (expected.isEmpty()) {
            // A Ctrl+V afterwards shows nothing of the refused text went out before it.
            QVERIFY(keys.postPaste(KeystrokeSender::Chord::standard));
            expected = { { controlL, 1u }, { letterV, 1u }, { letterV, 0u }, { controlL, 0u } };
        }
        QTRY_COMPARE(portal.keys, expected);
    }

    // The portal may handle calls that arrive together in any order (on threads of its
    // own): each key goes out only once the one before it has been answered, so a
    // Control is never let go before its V.
    void eachKeyWaitsForTheAnswerToTheOneBefore()
    {
        FakeRemoteDesktopPortal portal;
        QVERIFY(portal.isReady());
        PortalRemoteDesktopKeystrokes keys;
        QTRY_COMPARE(keys.status(), PortalRemoteDesktopKeystrokes::Status::ready);
        portal.holdAnswers = true;
        QVERIFY(keys.postPaste(KeystrokeSender::Chord::standard));
        const QList<QPair<int, uint>> chord { { controlL, 1u }, { letterV, 1u }, { letterV, 0u }, { controlL, 0u } };
        for (qsizetype sent = 1; sent <= chord.size(); ++sent) {
            QTRY_COMPARE(portal.keys.size(), sent);
            QVERIFY(portal.caughtUpWith(QDBusConnection::sessionBus()));
            QCOMPARE(portal.keys, chord.first(sent));
            portal.answerHeldKey();
        }
    }

    // A declined request, one nobody answers yet and a session the desktop ended are
    // no keystroke, each said in the log, and never a paste reported as made.
    void noKeyboardNoPaste_data()
    {
        QTest::addColumn<std::optional<uint>>("answer");
        QTest::addColumn<bool>("closed");
        QTest::addColumn<QString>("said");
        QTest::newRow("declined") << std::optional<uint>(1u) << false
                                  << QStringLiteral("you declined the desktop's remote-control request");
        QTest::newRow("unanswered") << std::optional<uint>() << false
                                    << QStringLiteral("the desktop has not answered the remote-control request");
        QTest::newRow("ended") << std::optional<uint>(0u) << true
                               << QStringLiteral("the desktop ended the remote-control session");
    }
    void noKeyboardNoPaste()
    {
        QFETCH(std::optional<uint>, answer);
        QFETCH(bool, closed);
        QFETCH(QString, said);
        test::LogCapture log;
        FakeRemoteDesktopPortal portal;
        portal.startAnswer = answer;
        PortalRemoteDesktopKeystrokes keys;
        QSignalSpy changed(&keys, &PortalRemoteDesktopKeystrokes::statusChanged);
        if (answer)
            QTRY_VERIFY(changed.count() > 0);
        else
            QTRY_VERIFY(!portal.session.isEmpty() && portal.devicesAsked == 1u);
        if (closed) {
            QCOMPARE(keys.status(), PortalRemoteDesktopKeystrokes::Status::ready);
            portal.closeSession();
            QTRY_COMPARE(keys.status(), PortalRemoteDesktopKeystrokes::Status::ended);
        }
        QVERIFY(!keys.postPaste(KeystrokeSender::Chord::standard));
        QTRY_VERIFY(!log.matching(said).isEmpty());
        QVERIFY(portal.keys.isEmpty());
    }
};

QUORVIK_TEST_GUILESS_MAIN(tst_PortalRemoteDesktopKeystrokes)

} // namespace PortalRemoteDesktopKeystrokesTests

#include "tst_PortalRemoteDesktopKeystrokes.moc"
