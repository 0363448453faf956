/*
 * Sends paste, copy and typing keystrokes through the desktop portal's remote-control keyboard.
 * The constructor starts a chain of requests, CreateSession, SelectDevices and Start, in which
 * each step begins only when the one before has been answered well; a bad answer goes to end().
 * Until the status is ready, chords and text are turned down rather than kept for later. Accepted
 * keys go into m_keys and leave one at a time, each waiting for the reply to the one before.
 */
#include "Linux/Portal/PortalRemoteDesktopKeystrokes.h"

#include "Linux/Portal/PortalRequest.h"
#include "Logging/Logger.h"

#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>

#include <algorithm>
#include <optional>

namespace quorvik {

namespace {

const Logger& remoteLog()
{
    static const Logger logger(LogCategory::wayland);
    return logger;
}

constexpr const char* remoteInterface = "org.freedesktop.portal.RemoteDesktop";
// Used both as the device type asked for and as the bit looked for in what the desktop grants.
constexpr std::uint32_t keyboardDevice = 1;

constexpr std::uint32_t controlL = 0xffe3;
constexpr std::uint32_t shiftL = 0xffe1;
constexpr std::uint32_t insertKey = 0xff63;
constexpr std::uint32_t letterV = 0x76;
constexpr std::uint32_t letterC = 0x63;
constexpr std::uint32_t returnKey = 0xff0d;
constexpr std::uint32_t tabKey = 0xff09;

// The key symbol typing a character: printable ASCII is its own, as X11 numbers them.
std::optional<std::uint32_t> keysymOf(QChar character)
{
    // Line breaks and tabs are typed with their own keys; other control characters, such as a
    // carriage return, have no symbol here.
    if (character == u'\n')
        return returnKey;
    if (character == u'\t')
        return tabKey;
    // "A" is 0x41 and is sent as 0x41, while "é" is 0xe9, outside the range, and cannot be typed.
    if (character.unicode() >= 0x20 && character.unicode() <= 0x7e)
        return character.unicode();
    return std::nullopt;
}

} // namespace

PortalRemoteDesktopKeystrokes::PortalRemoteDesktopKeystrokes(Paste paste, QDBusConnection bus, QObject* parent)
    : QObject(parent)
    , m_paste(paste)
    , m_bus(std::move(bus))
{
    // Only begins the exchange. The answers come through the event loop, so the keyboard is not
    // ready when the constructor returns.
    createSession();
}

PortalRemoteDesktopKeystrokes::~PortalRemoteDesktopKeystrokes()
{
    // Nothing to close when no session was made or the desktop has ended it.
    if (m_session.isEmpty())
        return;
    m_bus.asyncCall(QDBusMessage::createMethodCall(QLatin1String(PortalRequest::service), m_session,
        QStringLiteral("org.freedesktop.portal.Session"), QStringLiteral("Close")));
}

QDBusMessage PortalRemoteDesktopKeystrokes::call(const QString& method) const
{
    return QDBusMessage::createMethodCall(QLatin1String(PortalRequest::service),
        QLatin1String(PortalRequest::desktopPath), QLatin1String(remoteInterface), method);
}

// Each step answers through its request's Response; a call the portal refuses outright
// ends the road too.
void PortalRemoteDesktopKeystrokes::createSession()
{
    auto* request = new PortalRequest(
        m_bus,
        [this](unsigned response, const QVariantMap& results) {
            m_session = results.value(QStringLiteral("session_handle")).toString();
            if (response != 0 || m_session.isEmpty()) {
                end(Status::ended, QStringLiteral("the portal made no remote-control session"));
                return;
            }
            // Can be connected only now, because the signal comes from the session's own path,
            // which the answer has just given.
            m_bus.connect(QString(), m_session, QStringLiteral("org.freedesktop.portal.Session"),
                QStringLiteral("Closed"), this, SLOT(onSessionClosed(QDBusMessage)));
            selectDevices();
        },
        this);
    QDBusMessage message = call(QStringLiteral("CreateSession"));
    message << QVariantMap { { QStringLiteral("handle_token"), request->token() },
        { QStringLiteral("session_handle_token"), PortalRequest::newToken() } };
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(message), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, request] {
        watcher->deleteLater();
        // A call that fails here gets no later answer through the request, so the request is
        // removed and the chain ends.
        if (watcher->isError()) {
            request->deleteLater();
            end(Status::ended, QStringLiteral("the portal refused a session: ") + watcher->error().message());
        }
    });
}

void PortalRemoteDesktopKeystrokes::selectDevices()
{
    auto* request = new PortalRequest(
        m_bus,
        [this](unsigned response, const QVariantMap&) {
            if (response != 0) {
                end(Status::ended, QStringLiteral("the portal would not give a keyboard"));
                return;
            }
            startSession();
        },
        this);
    QDBusMessage message = call(QStringLiteral("SelectDevices"));
    message << QVariant::fromValue(QDBusObjectPath(m_session))
            << QVariantMap { { QStringLiteral("handle_token"), request->token() },
                   { QStringLiteral("types"), keyboardDevice } };
    m_bus.asyncCall(message);
}

void PortalRemoteDesktopKeystrokes::startSession()
{
    remoteLog().info("Asking the desktop for its keyboard (it may ask you first)");
    auto* request = new PortalRequest(
        m_bus,
        [this](unsigned response, const QVariantMap& results) {
            const std::uint32_t devices = results.value(QStringLiteral("devices")).toUInt();
            // Told apart from the other failures only for the message, since here the user said
            // no; the status is refused either way.
            if (response == 1) {
                end(Status::refused,
                    QStringLiteral("you declined the desktop's remote-control request; dictations are left on the "
                                   "clipboard for Ctrl+V"));
                return;
            }
            // The devices are a set of bits: 3 contains the keyboard bit and passes, 2 does not
            // and counts as refused, even with a response of 0.
            if (response != 0 || (devices & keyboardDevice) == 0) {
                end(Status::refused,
                    QStringLiteral("the desktop gave no keyboard; dictations are left on the clipboard for Ctrl+V"));
                return;
            }
            // From here on keyboardReady() lets keystrokes through.
            m_status = Status::ready;
            remoteLog().info("Paste keystrokes go through the desktop's remote-control keyboard");
            emit statusChanged();
        },
        this);
    QDBusMessage message = call(QStringLiteral("Start"));
    message << QVariant::fromValue(QDBusObjectPath(m_session)) << QString()
            << QVariantMap { { QStringLiteral("handle_token"), request->token() } };
    m_bus.asyncCall(message);
}

void PortalRemoteDesktopKeystrokes::onSessionClosed(const QDBusMessage&)
{
    // Cleared first because the session no longer exists: no further key is sent to it, and the
    // destructor has nothing to close.
    m_session.clear();
    end(Status::ended, QStringLiteral("the desktop ended the remote-control session"));
}

void PortalRemoteDesktopKeystrokes::end(Status status, const QString& why)
{
    m_status = status;
    // Drops keys not yet sent. One already under way still gets its reply, which then finds the
    // queue empty.
    m_keys.clear();
    remoteLog().info("No paste keystroke through the portal: %1", why);
    emit statusChanged();
}

void PortalRemoteDesktopKeystrokes::key(std::uint32_t keysym, bool pressed)
{
    m_keys.push_back({ keysym, pressed });
    sendNextKey();
}

void PortalRemoteDesktopKeystrokes::sendNextKey()
{
    // Called both after a key is added and after a reply, so it must do nothing while a key is
    // under way. That keeps presses and releases in order, as separate calls do not overlap.
    if (m_keyInFlight || m_keys.empty() || m_session.isEmpty())
        return;
    const Key next = m_keys.front();
    m_keys.pop_front();
    QDBusMessage message = call(QStringLiteral("NotifyKeyboardKeysym"));
    message << QVariant::fromValue(QDBusObjectPath(m_session)) << QVariantMap() << int(next.keysym)
            << uint(next.pressed ? 1 : 0);
    m_keyInFlight = true;
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(message), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher] {
        watcher->deleteLater();
        if (watcher->isError())
            remoteLog().error("The portal refused a key: %1", watcher->error().message());
        // Cleared after an error too: the queue goes on, so the releases that follow a refused
        // press are still sent.
        m_keyInFlight = false;
        sendNextKey();
    });
}

// Logs why a keystroke is turned down, and tells a desktop that has not answered yet from one that
// gave no keyboard.
bool PortalRemoteDesktopKeystrokes::keyboardReady() const
{
    if (m_status == Status::ready)
        return true;
    remoteLog().info(m_status == Status::starting ? "No paste keystroke yet: the desktop has not answered the "
                                                    "remote-control request"
                                                  : "No paste keystroke: no remote-control keyboard");
    return false;
}

// Presses the keys in the given order and releases them in reverse, so modifiers are held around
// the letter: Control down, V down, V up, Control up. True means the keys were queued, not that
// the desktop took them.
bool PortalRemoteDesktopKeystrokes::chord(std::initializer_list<std::uint32_t> keysyms)
{
    if (!keyboardReady())
        return false;
    for (std::uint32_t keysym : keysyms)
        key(keysym, true);
    for (auto it = std::rbegin(keysyms); it != std::rend(keysyms); ++it)
        key(*it, false);
    return true;
}

bool PortalRemoteDesktopKeystrokes::postPaste(Chord chord)
{
    switch (chord) {
    case Chord::standard:
        return this->chord({ controlL, letterV });
    case Chord::terminal:
        // Terminals commonly paste with Shift added, as plain Ctrl+V means something else to the
        // programs inside them.
        return this->chord({ controlL, shiftL, letterV });
    case Chord::primarySelection:
        return this->chord({ shiftL, insertKey });
    }
    return false;
}

bool PortalRemoteDesktopKeystrokes::canType(const QString& text) const
{
    return std::all_of(text.cbegin(), text.cend(), [](QChar character) { return keysymOf(character).has_value(); });
}

bool PortalRemoteDesktopKeystrokes::typeText(const QString& text)
{
    // The whole text is checked before the first key, so a text with one untypable character types
    // nothing instead of stopping halfway.
    if (!canType(text) || !keyboardReady())
        return false;
    for (QChar character : text) {
        const std::uint32_t keysym = *keysymOf(character);
        // Each character is a press and a release, so "Hi" queues four events. A capital goes out
        // as its own symbol, with no Shift event.
        key(keysym, true);
        key(keysym, false);
    }
    return true;
}

void PortalRemoteDesktopKeystrokes::postCopy(Chord chord)
{
    switch (chord) {
    case Chord::standard:
        (void)this->chord({ controlL, letterC });
        return;
    // In a terminal plain Ctrl+C would interrupt the running program, so Shift is added.
    case Chord::terminal:
        (void)this->chord({ controlL, shiftL, letterC });
        return;
    // The primary selection holds the text as soon as it is selected, so no keystroke is needed.
    case Chord::primarySelection:
        return;
    }
}

} // namespace quorvik
