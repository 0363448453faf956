/*
 * Binds the wanted hotkeys through the desktop portal, and hands them to the fallback when the
 * portal fails. A change to m_wanted queues bind(), which opens a session; its answer leads to
 * bindInSession(), and that one's answer to takeBound() or fallBack(). All of this is
 * asynchronous, so each attempt carries a round number and answers from an older round are
 * dropped. Once bound, the desktop's signals arrive in onPortalSignal(), which maps the shortcut's
 * name back to a hotkey number and calls the handler.
 */
#include "Linux/Portal/PortalGlobalShortcuts.h"

#include "Hotkeys/QuorvikHotkeyID.h"
#include "Linux/Portal/PortalRequest.h"
#include "Linux/Portal/PortalShortcut.h"
#include "Linux/X11/X11KeyTable.h"
#include "Logging/Logger.h"

#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QStringList>
#include <QTimer>

#include <xkbcommon/xkbcommon.h>

namespace quorvik {

namespace {

const Logger& shortcutsLog()
{
    static const Logger logger(LogCategory::hotkey);
    return logger;
}

constexpr const char* shortcutsInterface = "org.freedesktop.portal.GlobalShortcuts";

// The text the desktop can show beside the shortcut. A number that matches none of the cases falls
// out of the switch and is described as a transform.
QString describe(std::uint32_t id)
{
    switch (QuorvikHotkeyID(id)) {
    case QuorvikHotkeyID::record:
        return QStringLiteral("Start and stop a dictation");
    case QuorvikHotkeyID::privatePaste:
        return QStringLiteral("Paste the last dictation again");
    case QuorvikHotkeyID::cancel:
        return QStringLiteral("Cancel the dictation");
    case QuorvikHotkeyID::rewrite:
        return QStringLiteral("Rewrite the selected text");
    case QuorvikHotkeyID::ask:
        return QStringLiteral("Ask by voice");
    }
    return QStringLiteral("Run a transform");
}

// The US layout's symbol of an X keycode, by its name ("space", "v").
std::optional<QString> keysymName(std::uint8_t xKeycode)
{
    // Built at the first call and kept, since compiling a keymap is slow. The flag keeps the
    // XKB_DEFAULT_ environment variables out of the choice of layout.
    static xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_ENVIRONMENT_NAMES);
    static xkb_keymap* keymap = [] {
        const xkb_rule_names names { "evdev", "pc105", "us", "", "" };
        return context ? xkb_keymap_new_from_names(context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS) : nullptr;
    }();
    if (!keymap)
        return std::nullopt;
    const xkb_keysym_t* symbols = nullptr;
    // Layout 0, level 0 is the key without Shift, so the V key gives "v" and not "V"; modifiers
    // are named separately in the trigger.
    if (xkb_keymap_key_get_syms_by_level(keymap, xKeycode, 0, 0, &symbols) < 1)
        return std::nullopt;
    char name[64];
    if (xkb_keysym_get_name(symbols[0], name, sizeof name) <= 0)
        return std::nullopt;
    return QString::fromLatin1(name);
}

} // namespace

PortalGlobalShortcuts::PortalGlobalShortcuts(
    std::unique_ptr<GlobalHotkeys> fallback, QDBusConnection bus, QObject* parent)
    : QObject(parent)
    , m_fallback(std::move(fallback))
    , m_bus(std::move(bus))
{
    PortalShortcut::registerTypes();
    const QString path = QLatin1String(PortalRequest::desktopPath);
    // Any sender: the signals name our session, whose path only the portal and we know.
    // (Matching on the portal's name misses signals sent before the bus connection has
    // learnt who owns that name.)
    const QString service;
    const QString interface = QLatin1String(shortcutsInterface);
    // The whole message: its arguments are read here, so no slot signature has to
    // match Qt's idea of the signal's types.
    for (const char* name : { "Activated", "Deactivated", "ShortcutsChanged" }) {
        // A failed subscription is only logged, and the remaining signals are still connected.
        if (!m_bus.connect(service, path, interface, QLatin1String(name), this, SLOT(onPortalSignal(QDBusMessage))))
            shortcutsLog().error("Can't listen for the portal's %1", QLatin1String(name));
    }
}

PortalGlobalShortcuts::~PortalGlobalShortcuts()
{
    // Sent without waiting for an answer, so destruction does not block on the portal.
    closeSession();
}

QString PortalGlobalShortcuts::shortcutID(std::uint32_t id)
{
    return QStringLiteral("quorvik-%1").arg(id);
}

// Turns the modifier bits into names in a fixed order, with the key last. For the V key, modifiers
// 0x1200 has the bits 0x1000 and 0x200 and gives "CTRL+SHIFT+v"; other bits are ignored.
std::optional<QString> PortalGlobalShortcuts::preferredTrigger(std::uint16_t keyCode, std::uint32_t modifiers)
{
    const std::optional<std::uint8_t> xKeycode = X11KeyTable::xKeycode(keyCode);
    const std::optional<QString> key = xKeycode ? keysymName(*xKeycode) : std::nullopt;
    if (!key)
        return std::nullopt;
    QStringList parts;
    if (modifiers & 0x1000)
        parts << QStringLiteral("CTRL");
    if (modifiers & 0x800)
        parts << QStringLiteral("ALT");
    if (modifiers & 0x200)
        parts << QStringLiteral("SHIFT");
    if (modifiers & 0x100)
        parts << QStringLiteral("LOGO");
    parts << *key;
    return parts.join(u'+');
}

void PortalGlobalShortcuts::setHandler(Handler handler)
{
    m_handler = handler;
    // The fallback gets the handler at once, not when it takes over, so hotkeys registered there
    // later report to the same place.
    if (m_fallback)
        m_fallback->setHandler(std::move(handler));
}

tl::expected<GlobalHotkeys::Ref, GlobalHotkeyError> PortalGlobalShortcuts::registerHotkey(
    std::uint32_t id, std::uint16_t keyCode, std::uint32_t modifiers)
{
    const std::optional<QString> trigger = preferredTrigger(keyCode, modifiers);
    // Decided before anything is stored: a key without a trigger is refused even when the fallback
    // is in use.
    if (!trigger)
        return tl::make_unexpected(GlobalHotkeyError { GlobalHotkeyError::Kind::unsupportedKey });
    Wanted wanted { id, *trigger, std::nullopt, keyCode, modifiers };
    if (m_status == Status::fellBack) {
        if (!m_fallback)
            return tl::make_unexpected(GlobalHotkeyError { GlobalHotkeyError::Kind::unavailable });
        auto registered = m_fallback->registerHotkey(id, keyCode, modifiers);
        // A refusal by the fallback returns before a reference is given out or the hotkey is
        // recorded.
        if (!registered)
            return tl::make_unexpected(registered.error());
        wanted.fallbackRef = *registered;
    }
    const Ref ref = m_nextRef++;
    m_wanted.insert(ref, wanted);
    // Here success means only that the hotkey is recorded. Whether the desktop takes it is known
    // later, through statusChanged() and triggersChanged().
    if (m_status != Status::fellBack)
        scheduleBind();
    return ref;
}

void PortalGlobalShortcuts::unregisterHotkey(Ref ref)
{
    const auto found = m_wanted.constFind(ref);
    // An unknown or already removed reference is ignored, and causes no new binding.
    if (found == m_wanted.cend())
        return;
    if (found->fallbackRef && m_fallback)
        m_fallback->unregisterHotkey(*found->fallbackRef);
    // Erasing makes the iterator invalid, so the fallback's reference has to be used before this.
    m_wanted.erase(found);
    if (m_status != Status::fellBack)
        scheduleBind();
}

void PortalGlobalShortcuts::setReservedKeys(QList<KeyEventTap::Grab> grabs)
{
    // The desktop tells its shortcuts apart from our key listeners' keys by itself.
    if (m_fallback)
        m_fallback->setReservedKeys(std::move(grabs));
}

// --- binding

void PortalGlobalShortcuts::scheduleBind()
{
    if (m_bindQueued)
        return;
    // Changes made in one turn of the event loop share a single binding: registering five hotkeys
    // in a row opens one session, not five.
    m_bindQueued = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before bind() runs, so that a change made by a listener during it queues another
        // round.
        m_bindQueued = false;
        bind();
    });
}

void PortalGlobalShortcuts::bind()
{
    closeSession();
    setStatus(Status::binding);
    // Makes all earlier answers stale. If the set changes while round 3 is waiting, m_round
    // becomes 4 and the answer to round 3 is dropped instead of binding an old set.
    const std::uint64_t round = ++m_round;
    // Created before the call because the call has to carry its token. The session's handle comes
    // to this callback, not in the reply to the call itself.
    auto* request = new PortalRequest(
        m_bus,
        [this, round](unsigned response, const QVariantMap& results) {
            if (round != m_round)
                return;
            const QString session = results.value(QStringLiteral("session_handle")).toString();
            // A response of 0 without a handle is a failure too, as there would be nothing to bind
            // in.
            if (response != 0 || session.isEmpty()) {
                fallBack(QStringLiteral("the portal made no session (response %1)").arg(response));
                return;
            }
            bindInSession(session, round);
        },
        this);
    QDBusMessage call = QDBusMessage::createMethodCall(QLatin1String(PortalRequest::service),
        QLatin1String(PortalRequest::desktopPath), QLatin1String(shortcutsInterface), QStringLiteral("CreateSession"));
    call << QVariantMap { { QStringLiteral("handle_token"), request->token() },
        { QStringLiteral("session_handle_token"), PortalRequest::newToken() } };
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, request, round] {
        watcher->deleteLater();
        // Handles only a call that failed outright. No answer will follow then, so the waiting
        // request is removed here; a call that went through is left to the request's callback.
        if (watcher->isError() && round == m_round) {
            request->deleteLater();
            fallBack(QStringLiteral("the portal refused a session: ") + watcher->error().message());
        }
    });
}

void PortalGlobalShortcuts::bindInSession(const QString& session, std::uint64_t round)
{
    // Stored before the binding is asked for, so that closeSession() can end the session if the
    // binding fails.
    m_session = session;
    QList<PortalShortcut> shortcuts;
    QList<std::uint32_t> seen;
    // Goes through the hotkeys by rising reference, so for a number registered twice the earliest
    // combination is the one proposed.
    for (const Wanted& wanted : std::as_const(m_wanted)) {
        if (seen.contains(wanted.id))
            continue; // a combination registered twice is one shortcut
        seen.append(wanted.id);
        shortcuts.append({ shortcutID(wanted.id),
            { { QStringLiteral("description"), describe(wanted.id) },
                { QStringLiteral("preferred_trigger"), wanted.trigger } } });
    }
    auto* request = new PortalRequest(
        m_bus,
        [this, round](unsigned response, const QVariantMap& results) {
            if (round != m_round)
                return;
            // The list arrives as raw D-Bus data inside the variant and has to be converted by
            // hand.
            const auto bound
                = qdbus_cast<QList<PortalShortcut>>(results.value(QStringLiteral("shortcuts")).value<QDBusArgument>());
            // An empty list is a failure only while hotkeys are wanted; after the last one is
            // unregistered it is the right answer. A list with just some of the hotkeys is
            // accepted.
            if (response != 0)
                fallBack(QStringLiteral("the desktop did not bind the shortcuts (response %1)").arg(response));
            else if (bound.isEmpty() && !m_wanted.isEmpty())
                fallBack(QStringLiteral("the desktop bound no shortcut here"));
            else
                takeBound(bound);
        },
        this);
    QDBusMessage call = QDBusMessage::createMethodCall(QLatin1String(PortalRequest::service),
        QLatin1String(PortalRequest::desktopPath), QLatin1String(shortcutsInterface), QStringLiteral("BindShortcuts"));
    call << QVariant::fromValue(QDBusObjectPath(session)) << QVariant::fromValue(shortcuts) << QString()
         << QVariantMap { { QStringLiteral("handle_token"), request->token() } };
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, request, round] {
        watcher->deleteLater();
        if (watcher->isError() && round == m_round) {
            request->deleteLater();
            fallBack(QStringLiteral("the portal refused the shortcuts: ") + watcher->error().message());
        }
    });
}

// Takes both the answer to a binding and a later ShortcutsChanged. The list replaces the old
// triggers completely, so a hotkey missing from it loses its description, and names that match no
// wanted hotkey are skipped.
void PortalGlobalShortcuts::takeBound(const QList<PortalShortcut>& shortcuts)
{
    m_triggers.clear();
    QStringList described;
    for (const PortalShortcut& shortcut : shortcuts) {
        for (const Wanted& wanted : std::as_const(m_wanted)) {
            if (shortcutID(wanted.id) != shortcut.id)
                continue;
            const QString trigger = shortcut.properties.value(QStringLiteral("trigger_description")).toString();
            m_triggers.insert(wanted.id, trigger);
            described.append(shortcut.id + QStringLiteral("=") + trigger);
            break;
        }
    }
    shortcutsLog().info("The desktop holds the shortcuts: %1", described.join(QStringLiteral(", ")));
    setStatus(Status::bound);
    // Sent separately because setStatus() is silent when the status was bound already, as it is
    // when the user changes a shortcut.
    emit triggersChanged();
}

void PortalGlobalShortcuts::fallBack(const QString& why)
{
    closeSession();
    shortcutsLog().info("No desktop shortcuts here (%1): the hotkeys are X11 grabs, seen only while an XWayland "
                        "program has the focus; bind `quorvik --toggle-recording` in the desktop's own shortcuts",
        why);
    m_triggers.clear();
    for (Wanted& wanted : m_wanted) {
        // A hotkey that already has a fallback reference is not registered a second time.
        if (wanted.fallbackRef || !m_fallback)
            continue;
        auto registered = m_fallback->registerHotkey(wanted.id, wanted.keyCode, wanted.modifiers);
        // A hotkey the fallback refuses stays in m_wanted without a fallback reference, so the
        // caller's own reference remains valid and can still be unregistered.
        if (registered)
            wanted.fallbackRef = *registered;
        else
            shortcutsLog().error(
                "Hotkey %1 not registered: %2", QString::number(wanted.id), registered.error().description());
    }
    // Set after the loop, so listeners to statusChanged() find the fallback's registrations
    // already made.
    setStatus(Status::fellBack);
    emit triggersChanged();
}

void PortalGlobalShortcuts::closeSession()
{
    // With no session open this does nothing, so callers need not check first.
    if (m_session.isEmpty())
        return;
    QDBusMessage close = QDBusMessage::createMethodCall(QLatin1String(PortalRequest::service), m_session,
        QStringLiteral("org.freedesktop.portal.Session"), QStringLiteral("Close"));
    m_bus.asyncCall(close);
    // Cleared without waiting for the portal, so signals still under way for the old session no
    // longer match in idOf().
    m_session.clear();
}

void PortalGlobalShortcuts::setStatus(Status status)
{
    if (m_status == status)
        return;
    m_status = status;
    emit statusChanged();
}

// --- the desktop's signals

std::optional<std::uint32_t> PortalGlobalShortcuts::idOf(const QDBusObjectPath& session, const QString& shortcut) const
{
    // The session's path is known before its shortcuts are bound, so the path alone is not enough:
    // the status must be bound as well.
    if (m_status != Status::bound || session.path() != m_session)
        return std::nullopt;
    for (const Wanted& wanted : m_wanted) {
        if (shortcutID(wanted.id) == shortcut)
            return wanted.id;
    }
    return std::nullopt;
}

void PortalGlobalShortcuts::onPortalSignal(const QDBusMessage& message)
{
    const QVariantList arguments = message.arguments();
    // Both arguments are read below: the session, then a shortcut's name or, for ShortcutsChanged,
    // the new list.
    if (arguments.size() < 2)
        return;
    const QDBusObjectPath session = arguments[0].value<QDBusObjectPath>();
    if (message.member() == QLatin1String("ShortcutsChanged")) {
        // A change reported for an earlier session, or while a new binding is under way, is
        // ignored.
        if (session.path() == m_session && m_status == Status::bound)
            takeBound(qdbus_cast<QList<PortalShortcut>>(arguments[1].value<QDBusArgument>()));
        return;
    }
    // Only three signals are connected and ShortcutsChanged has returned above, so anything other
    // than Activated is a release.
    const bool pressed = message.member() == QLatin1String("Activated");
    if (const auto id = idOf(session, arguments[1].toString()); id && m_handler)
        m_handler(*id, pressed);
}

} // namespace quorvik
