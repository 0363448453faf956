/*
 * Turns key events from three sources (global hotkeys, the Ask listener and the bare-modifier
 * listener) into the callbacks of HotkeyHandling. Fixed and transform hotkeys share one number
 * space, and dispatch() sorts events by that number; the Ask listener's begin and submit go to
 * their own methods. Bindings, wishes and transform actions are kept apart from the grabs, so
 * grabs can be dropped and rebuilt from them, as happens on a binding change or around a
 * key-capture editor. The Ask listener must be configured before hotkeys are registered, because
 * that step also tells the global hotkeys which keys are reserved.
 */
#include "Hotkeys/HotkeyService.h"

#include "Config/SettingsKeys.h"
#include "Config/UserDefaults.h"
#include "Hotkeys/BareModifier.h"

#include <QGuiApplication>

namespace quorvik {

namespace {

// Being constexpr, it can serve both as the id given to a registration and as a case label in
// dispatch(), so the two cannot drift apart.
constexpr std::uint32_t number(QuorvikHotkeyID id)
{
    return static_cast<std::uint32_t>(id);
}

QString uuidText(const QUuid& id)
{
    return id.toString(QUuid::WithoutBraces).toUpper();
}

} // namespace

HotkeyService::HotkeyService(UserDefaults& defaults, std::unique_ptr<GlobalHotkeys> globalHotkeys,
    std::unique_ptr<AskHotkeyListener> askListener, std::unique_ptr<BareModifierListener> bareListener,
    std::function<ContinuousInstant()> now, QObject* parent)
    : QObject(parent)
    , m_defaults(defaults)
    , m_global(std::move(globalHotkeys))
    , m_askListener(std::move(askListener))
    , m_bareListener(std::move(bareListener))
    , m_now(std::move(now))
{
    // The handler captures this, which holds because the service owns m_global. No hotkey is
    // registered here; that waits for the register calls.
    m_global->setHandler([this](std::uint32_t id, bool pressed) { dispatch(id, pressed); });
    loadFromDefaults();
    observeApplicationState();
}

HotkeyService::~HotkeyService()
{
    // Silently: the service goes with the process.
    releaseGlobalHotkeys();
}

// --- loading ---

bool HotkeyService::acceptsRecord(const HotkeyBinding& b)
{
    // A modifier key alone is allowed here, fn included: key 63 with mask 0 passes. Key 49 with
    // 0x10000 does not, as fn with a key is left to Ask.
    return b.isValid() && !b.usesFunctionModifier();
}

bool HotkeyService::acceptsOrdinary(const HotkeyBinding& b)
{
    // Needs a real key, with or without modifiers: key 53 with mask 0 passes, key 55 with mask 0
    // does not.
    return b.isValid() && !b.isBareModifier() && !b.usesFunctionModifier();
}

bool HotkeyService::acceptsAsk(const HotkeyBinding& b)
{
    // The one rule that lets fn with a key through, so key 49 with 0x10000 is accepted here and
    // refused by the other two.
    return b.isValid() && !b.isBareModifier();
}

void HotkeyService::loadFromDefaults()
{
    // The result has two layers: no value means that nothing is stored, and an error inside means
    // that the stored data did not decode. The callers below test both before reading the binding.
    auto decoded = [this](const QString& key) -> std::optional<tl::expected<HotkeyBinding, DecodingError>> {
        const auto data = m_defaults.dataValue(key);
        if (!data)
            return std::nullopt;
        return HotkeyBinding::fromJson(*data);
    };

    // Where a stored value is missing or refused, the member keeps its initial value: the default
    // binding, or none for rewrite. Members are set directly, so loading emits no signal and
    // writes nothing back.
    if (const auto b = decoded(SettingsKeys::hotkeyRecord); b && *b && acceptsRecord(**b))
        m_recordBinding = **b;

    // Only a decoded binding that is a bare modifier or uses fn is removed from the settings. Data
    // that fails to decode, or an otherwise unusable key such as 57, stays stored and is passed
    // over.
    if (const auto b = decoded(SettingsKeys::hotkeyPrivatePaste); b && *b) {
        if (acceptsOrdinary(**b))
            m_privatePasteBinding = **b;
        else if ((*b)->isBareModifier() || (*b)->usesFunctionModifier())
            m_defaults.remove(SettingsKeys::hotkeyPrivatePaste);
    }

    if (const auto b = decoded(SettingsKeys::hotkeyRewrite); b && *b && acceptsOrdinary(**b))
        m_rewriteBinding = **b;

    if (const auto b = decoded(SettingsKeys::hotkeyCancel); b && *b && acceptsOrdinary(**b))
        m_cancelBinding = **b;

    // Stricter than the others: whatever is stored for Ask and is not accepted is removed, data
    // that does not decode included.
    if (const auto b = decoded(SettingsKeys::hotkeyAsk)) {
        if (*b && acceptsAsk(**b))
            m_askBinding = **b;
        else
            m_defaults.remove(SettingsKeys::hotkeyAsk);
    }
}

void HotkeyService::observeApplicationState()
{
    // With no application object, or only a QCoreApplication, there is no state to follow;
    // m_applicationActive then stays false until setApplicationActive() is called.
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!app)
        return;
    m_applicationActive = app->applicationState() == Qt::ApplicationActive;
    connect(app, &QGuiApplication::applicationStateChanged, this,
        [this](Qt::ApplicationState state) { setApplicationActive(state == Qt::ApplicationActive); });
}

void HotkeyService::setApplicationActive(bool active)
{
    m_applicationActive = active;
    configureAskListener(active);
}

// --- the Ask listener's configuration ---

bool HotkeyService::recordIsBareFn() const
{
    // from() gives an optional, and an empty one never equals fn, so a code it does not know
    // counts as not fn.
    return m_recordBinding.isBareModifier() && BareModifiers::from(m_recordBinding.keyCode) == BareModifier::fn;
}

// No value tells the listener that there is no chord. With fn only the key code is passed on;
// isValid() has already ruled out further modifiers.
std::optional<AskChordSpec> HotkeyService::askChordSpec() const
{
    if (!m_askBinding.isValid() || m_askBinding.isBareModifier())
        return std::nullopt;
    if (m_askBinding.usesFunctionModifier())
        return AskChordSpec::fnKey(m_askBinding.keyCode);
    return AskChordSpec::carbon(m_askBinding.keyCode, m_askBinding.carbonModifiers());
}

// Without an argument the last known active state is used. The other inputs are read from members,
// so a caller must update the record binding, the Ask binding or the suppression flag before
// calling.
void HotkeyService::configureAskListener(std::optional<bool> suppressIdleFn)
{
    const auto chord = askChordSpec();
    // The chord and the suppression flag given here are the same ones used for the reserved keys
    // below; if the two calls differed, a hotkey could clash with the listener's own grabs.
    m_askListener->configure(
        recordIsBareFn(), suppressIdleFn.value_or(m_applicationActive), chord, m_suppressRecordForCapture);
    // The display cannot tell the listener's keys from a hotkey of the same keys (both
    // Control keys carry one modifier, and Right Control stands in for fn), so a hotkey
    // that overlaps them is refused rather than grabbed twice.
    m_global->setReservedKeys(AskHotkeyListener::grabsFor(chord, m_suppressRecordForCapture));
}

void HotkeyService::setSuppressRecordForCapture(bool suppress)
{
    // Remembered before the flag is overwritten. A repeated call with the same value still
    // reconfigures the listener, but moves no grabs and emits nothing.
    const bool changed = suppress != m_suppressRecordForCapture;
    m_suppressRecordForCapture = suppress;
    configureAskListener();
    if (!changed)
        return;
    if (suppress) {
        // A grabbed key never reaches the program's own window: let the editor see it.
        releaseGlobalHotkeys();
        m_log.info("Hotkey grabs lifted while a key-capture editor is on screen");
    } else {
        // The flag is already false here, which the two register methods need, as they return at
        // once while it is set. Fixed hotkeys come back only if registerHotkeys() is in force,
        // cancel only if it is still wanted; transforms need neither, since they may be bound
        // earlier.
        if (m_registered)
            registerFixedGlobalHotkeys();
        registerCachedTransforms();
        if (m_cancelWanted)
            registerCancelGlobal();
        m_log.info("Hotkey grabs restored (%1 fixed, %2 transform)", m_registeredRefs.size(), m_transformRefs.size());
    }
    emit suppressRecordForCaptureChanged();
}

void HotkeyService::beginCaptureSuppression()
{
    // With two editors the count goes 1, 2, and the second call finds the flag already set. The
    // first end leaves 1 and the suppression stands; the second leaves 0 and lifts it.
    ++m_captureSuppressionHolds;
    setSuppressRecordForCapture(true);
}

void HotkeyService::endCaptureSuppression()
{
    // Keeps the count from going below zero, where a later begin would only bring it back to zero
    // and its end would be lost.
    if (m_captureSuppressionHolds == 0)
        return;
    --m_captureSuppressionHolds;
    setSuppressRecordForCapture(m_captureSuppressionHolds > 0);
}

// --- registration ---

void HotkeyService::registerHotkeys()
{
    if (m_registered) {
        m_log.info("Hotkeys already registered; skipping");
        return;
    }
    m_registered = true;

    // Comes before any grab, so that the reserved keys are known when the hotkeys below are
    // registered.
    configureAskListener();
    // The callbacks are set before start(), so the first event already finds them. Record events
    // go through dispatch() under the record id, just as if a global hotkey had sent them.
    m_askListener->onRecordPress = [this] { dispatch(number(QuorvikHotkeyID::record), true); };
    m_askListener->onRecordRelease = [this] { dispatch(number(QuorvikHotkeyID::record), false); };
    m_askListener->onBeginAsk = [this] { emitBeginAsk(); };
    m_askListener->onSubmitAsk = [this](AskSubmitTrigger trigger) { submitAsk(trigger); };
    m_askListener->start();

    // Only Command, Shift, Option or Control alone needs the second listener. Key 55 with mask 0
    // starts it; key 63 is left to the Ask listener, and key 49 with 0x300 becomes a global
    // hotkey.
    const auto bare = m_recordBinding.isBareModifier() ? BareModifiers::from(m_recordBinding.keyCode) : std::nullopt;
    if (bare && *bare != BareModifier::fn) {
        m_bareListener->onPress = [this] { dispatch(number(QuorvikHotkeyID::record), true); };
        m_bareListener->onRelease = [this] { dispatch(number(QuorvikHotkeyID::record), false); };
        m_bareListener->start(*bare);
    } else {
        // The bare fn key is reported by the Ask listener; any other record key is a
        // global hotkey.
        m_bareListener->stop();
    }

    registerFixedGlobalHotkeys();
    registerCachedTransforms();

    m_log.info("Hotkeys registered (%1 fixed, %2 transform) — record=%3 paste=%4 rewrite=%5 ask=%6",
        m_registeredRefs.size(), m_transformRefs.size(), m_recordBinding.displayString(),
        m_privatePasteBinding.displayString(),
        m_rewriteBinding ? m_rewriteBinding->displayString() : QStringLiteral("unbound"), m_askBinding.displayString());
}

void HotkeyService::registerFixedGlobalHotkeys()
{
    // Returns before the record refusal is touched, so recordRefusal() keeps its last value until
    // the grabs are restored.
    if (m_suppressRecordForCapture)
        return; // lifted while a key-capture editor is on screen
    // A bare modifier takes no grab, so no refusal is passed and one left from an earlier binding
    // is cleared.
    setRecordRefusal(
        m_recordBinding.isBareModifier() ? std::nullopt : registerHotkey(QuorvikHotkeyID::record, m_recordBinding));
    if (!m_privatePasteBinding.isBareModifier())
        (void)registerHotkey(QuorvikHotkeyID::privatePaste, m_privatePasteBinding);
    if (m_rewriteBinding && !m_rewriteBinding->isBareModifier())
        (void)registerHotkey(QuorvikHotkeyID::rewrite, *m_rewriteBinding);
    // The Ask chord, fn or modifier, belongs to the Ask listener, which grabs it itself
    // and begins the Ask through the same debounce; a second grab of the same keys
    // would only be refused.
}

std::optional<GlobalHotkeyError> HotkeyService::registerHotkey(QuorvikHotkeyID id, const HotkeyBinding& binding)
{
    // Drops the refusal of an earlier attempt, so m_fixedRefusals speaks only of the latest one.
    m_fixedRefusals.remove(number(id));
    const auto ref = m_global->registerHotkey(number(id), binding.keyCode, binding.carbonModifiers());
    if (!ref) {
        m_fixedRefusals.insert(number(id), ref.error());
        m_log.error("RegisterEventHotKey failed for id=%1: status=%2", number(id), ref.error().status);
        m_log.error(
            "%1 not registered: %2 (%3)", binding.displayString(), ref.error().description(), ref.error().logCode());
        return ref.error();
    }
    // The ref must be kept, as releaseGlobalHotkeys() can give back only what is listed.
    m_registeredRefs.append(*ref);
    return std::nullopt;
}

void HotkeyService::setRecordRefusal(std::optional<GlobalHotkeyError> refusal)
{
    // The signal goes out only on a real change; reregister() runs often with the same outcome.
    if (refusal == m_recordRefusal)
        return;
    m_recordRefusal = refusal;
    emit recordRefusalChanged();
}

void HotkeyService::registerCachedTransforms()
{
    if (m_suppressRecordForCapture)
        return;
    // Walks the wire ids, of which an unbound transform has one but no cached binding. A transform
    // that was refused earlier has a binding but no ref, so it is tried again here. The loop
    // changes m_transformRefs only, which leaves the iterator valid.
    for (auto it = m_transformIDs.cbegin(); it != m_transformIDs.cend(); ++it) {
        const QUuid& uuid = it.value();
        const auto binding = m_cachedTransformBindings.constFind(uuid);
        // One registered before registerHotkeys() keeps its registration.
        if (binding != m_cachedTransformBindings.cend() && !m_transformRefs.contains(uuid))
            registerTransformGlobal(uuid, it.key(), *binding);
    }
}

// Gives back the grabs but keeps the bindings, wire ids, actions and m_cancelWanted, from which
// they can be registered anew. The listeners are not touched.
void HotkeyService::releaseGlobalHotkeys()
{
    m_fixedRefusals.clear();
    for (GlobalHotkeys::Ref ref : std::as_const(m_registeredRefs))
        m_global->unregisterHotkey(ref);
    m_registeredRefs.clear();
    if (m_cancelRef)
        m_global->unregisterHotkey(*m_cancelRef);
    m_cancelRef.reset();
    for (GlobalHotkeys::Ref ref : std::as_const(m_transformRefs))
        m_global->unregisterHotkey(ref);
    m_transformRefs.clear();
}

// Goes further than releaseGlobalHotkeys(): the wish for the cancel hotkey is dropped and both
// listeners stop. Transform bindings stay cached, so the next registerHotkeys() brings them back.
void HotkeyService::unregisterHotkeys()
{
    releaseGlobalHotkeys();
    m_cancelWanted = false;
    m_registered = false;
    m_bareListener->stop();
    m_askListener->stop();
    m_log.info("Hotkeys unregistered");
}

void HotkeyService::reregister()
{
    // unregisterHotkeys() clears the wish, so it is saved first; otherwise a binding change during
    // a capture would leave that capture without its cancel key.
    const bool cancelWanted = m_cancelWanted;
    unregisterHotkeys();
    // Does its work only because the call before has cleared m_registered.
    registerHotkeys();
    if (cancelWanted)
        registerCancelHotkey();
    m_log.info("Hotkey re-registered: record=%1 | paste=%2 | ask=%3", m_recordBinding.displayString(),
        m_privatePasteBinding.displayString(), m_askBinding.displayString());
}

void HotkeyService::registerCancelHotkey()
{
    if (m_cancelRef) {
        m_log.info("Cancel hotkey already registered; skipping");
        return;
    }
    // Noted before any grab is tried. While an editor is on screen only the wish is kept, and
    // setSuppressRecordForCapture() makes the grab later. After a refusal the wish stays too, so
    // the next restore or reregister() tries again.
    m_cancelWanted = true;
    if (!m_suppressRecordForCapture)
        registerCancelGlobal();
}

void HotkeyService::registerCancelGlobal()
{
    const auto ref = m_global->registerHotkey(
        number(QuorvikHotkeyID::cancel), m_cancelBinding.keyCode, m_cancelBinding.carbonModifiers());
    if (!ref) {
        m_log.error("RegisterEventHotKey failed for cancel: status=%1", ref.error().status);
        m_log.error("%1 not registered: %2 (%3)", m_cancelBinding.displayString(), ref.error().description(),
            ref.error().logCode());
        return;
    }
    m_cancelRef = *ref;
    m_log.info("Cancel hotkey (%1) registered", m_cancelBinding.displayString());
}

void HotkeyService::unregisterCancelHotkey()
{
    // Cleared even when nothing is held; a wish made while grabs were lifted would otherwise come
    // back as a grab after the capture has ended.
    m_cancelWanted = false;
    if (!m_cancelRef)
        return;
    m_global->unregisterHotkey(*m_cancelRef);
    m_cancelRef.reset();
    m_log.info("Cancel hotkey (%1) unregistered", m_cancelBinding.displayString());
}

void HotkeyService::resetAskGesture()
{
    m_askListener->resetAskGesture();
}

// --- binding changes ---

void HotkeyService::store(const QString& key, const HotkeyBinding& binding)
{
    // Written in the form that loadFromDefaults() reads back through fromJson().
    m_defaults.setValue(key, binding.toJson());
}

bool HotkeyService::admit(bool accepted, const HotkeyBinding& binding, const char* logLine)
{
    // Each change starts with no refusal, so the text of an earlier one does not linger after a
    // success.
    m_lastUpdateRefusal.reset();
    if (accepted)
        return true;
    m_log.error(logLine);
    // The first matching reason wins. Key 49 with 0x10000 gets the fn text, which starts with
    // "Right Ctrl" as the name of key 63; key 55 alone gets the second text and key 57 the last.
    if (binding.usesFunctionModifier())
        m_lastUpdateRefusal = HotkeyBinding { 63, 0 }.displayString()
            + QStringLiteral(" with a key is kept for Ask; choose another combination");
    else if (binding.isBareModifier())
        m_lastUpdateRefusal = QStringLiteral("A modifier key alone can't be used for this shortcut");
    else
        m_lastUpdateRefusal = QStringLiteral("This key can't be used for a global shortcut");
    return false;
}

// Must run after reregister(), which fills m_fixedRefusals. It finds nothing for a bare modifier,
// or while grabs are lifted, since no registration was tried.
void HotkeyService::noteRegistrationRefusal(QuorvikHotkeyID id)
{
    if (const auto refusal = m_fixedRefusals.constFind(number(id)); refusal != m_fixedRefusals.cend())
        m_lastUpdateRefusal = refusal->description();
}

void HotkeyService::updateRecordBinding(const HotkeyBinding& binding)
{
    if (!admit(acceptsRecord(binding), binding, "Rejected invalid record binding (bare modifier key)"))
        return;
    // The member is set before the signal, so a slot reading recordBinding() sees the new keys,
    // and before reregister(), which reads it too. If the grab is then refused, the binding stays
    // set and stored, and only the refusal is reported.
    m_recordBinding = binding;
    emit recordBindingChanged();
    store(SettingsKeys::hotkeyRecord, binding);
    reregister();
    noteRegistrationRefusal(QuorvikHotkeyID::record);
}

void HotkeyService::updatePrivatePasteBinding(const HotkeyBinding& binding)
{
    if (!admit(acceptsOrdinary(binding), binding,
            "Rejected invalid private-paste binding (bare modifiers aren't allowed for private paste)"))
        return;
    m_privatePasteBinding = binding;
    emit privatePasteBindingChanged();
    store(SettingsKeys::hotkeyPrivatePaste, binding);
    reregister();
    noteRegistrationRefusal(QuorvikHotkeyID::privatePaste);
}

void HotkeyService::updateRewriteBinding(std::optional<HotkeyBinding> binding)
{
    if (!binding) {
        // Unbinding does not pass through admit(), so an old refusal is cleared here.
        m_lastUpdateRefusal.reset();
        m_rewriteBinding.reset();
        emit rewriteBindingChanged();
        // With the entry gone, the next load leaves rewrite unbound.
        m_defaults.remove(SettingsKeys::hotkeyRewrite);
        reregister();
        return;
    }
    if (!admit(
            acceptsOrdinary(*binding), *binding, "Rejected invalid rewrite binding (bare modifier or unsupported key)"))
        return;
    m_rewriteBinding = binding;
    emit rewriteBindingChanged();
    store(SettingsKeys::hotkeyRewrite, *binding);
    reregister();
    noteRegistrationRefusal(QuorvikHotkeyID::rewrite);
}

void HotkeyService::updateCancelBinding(const HotkeyBinding& binding)
{
    if (!admit(acceptsOrdinary(binding), binding,
            "Rejected invalid cancel binding (bare modifiers aren't allowed for cancel)"))
        return;
    m_cancelBinding = binding;
    emit cancelBindingChanged();
    store(SettingsKeys::hotkeyCancel, binding);
    // During a capture the new keys cancel it at once; otherwise they are used from
    // the next capture on. The other hotkeys stay as they are.
    if (m_cancelWanted) {
        // The old grab has to go first, as registerCancelHotkey() returns at once while
        // m_cancelRef is set.
        unregisterCancelHotkey();
        registerCancelHotkey();
    }
}

void HotkeyService::updateAskBinding(const HotkeyBinding& binding)
{
    if (!admit(acceptsAsk(binding), binding, "Rejected invalid Ask binding (bare modifier or unsupported key)"))
        return;
    m_askBinding = binding;
    emit askBindingChanged();
    store(SettingsKeys::hotkeyAsk, binding);
    // Hands the new chord to the listener and renews the reserved keys before the hotkeys are
    // grabbed again.
    reregister();
}

void HotkeyService::setAccessibilityGranted(bool granted)
{
    // Only the step from not granted to granted rebuilds the listeners. A repeated grant does
    // nothing, and a withdrawal is just noted, so that a later grant counts as new.
    const bool became = granted && !m_accessibilityGranted;
    m_accessibilityGranted = granted;
    if (became)
        accessibilityPermissionDidBecomeGranted();
}

void HotkeyService::accessibilityPermissionDidBecomeGranted()
{
    if (!m_registered)
        return; // the first registerHotkeys() starts the listeners itself
    // This method can also be called directly, without setAccessibilityGranted(), so it checks the
    // flag for itself.
    if (!m_accessibilityGranted) {
        m_log.error("Ignored Accessibility refresh because AX trust is not active");
        return;
    }
    m_log.info("Accessibility granted — rebuilding Fn-dependent event taps");
    reregister();
}

// --- transforms ---

void HotkeyService::registerTransformHotkey(
    const QUuid& id, std::optional<HotkeyBinding> binding, std::function<void(const QUuid&)> action)
{
    std::uint32_t wireID = 0;
    if (const auto known = m_wireIDByTransform.constFind(id); known != m_wireIDByTransform.cend()) {
        // A known transform keeps its wire id when its keys change, and its old grab is released
        // first, so that neither the old keys remain bound nor the new ones are grabbed beside
        // them.
        wireID = *known;
        if (const auto ref = m_transformRefs.constFind(id); ref != m_transformRefs.cend()) {
            m_global->unregisterHotkey(*ref);
            m_transformRefs.erase(ref);
        }
    } else {
        // The first transform gets firstTransformWireID, the second the number after it. Both maps
        // are filled together, since registration looks up by transform and dispatch() by number.
        wireID = m_nextTransformWireID++;
        m_wireIDByTransform.insert(id, wireID);
        m_transformIDs.insert(wireID, id);
    }
    // Stored before the registration, so an event always finds its action.
    m_transformActions.insert(wireID, std::move(action));

    if (!binding) {
        m_cachedTransformBindings.remove(id);
        m_log.info("Transform hotkey unbound: id=%1", uuidText(id));
        return;
    }
    // The old grab is already gone at this point, so a refused binding leaves the transform
    // unbound instead of keeping its former keys.
    if (!acceptsOrdinary(*binding)) {
        m_log.error("Rejected transform binding (bare modifier or unsupported): id=%1", uuidText(id));
        m_cachedTransformBindings.remove(id);
        return;
    }
    // Cached even while grabs are lifted; registerCachedTransforms() then registers it when they
    // return.
    m_cachedTransformBindings.insert(id, *binding);
    if (!m_suppressRecordForCapture)
        registerTransformGlobal(id, wireID, *binding);
}

void HotkeyService::registerTransformGlobal(const QUuid& uuid, std::uint32_t wireID, const HotkeyBinding& binding)
{
    const auto ref = m_global->registerHotkey(wireID, binding.keyCode, binding.carbonModifiers());
    if (!ref) {
        m_log.error("RegisterEventHotKey failed for transform id=%1: status=%2", uuidText(uuid), ref.error().status);
        m_log.error(
            "%1 not registered: %2 (%3)", binding.displayString(), ref.error().description(), ref.error().logCode());
        // The cached binding stays although there is no ref, which is what lets
        // registerCachedTransforms() try again.
        return;
    }
    m_transformRefs.insert(uuid, *ref);
    m_log.info(
        "Transform hotkey registered: id=%1 combo=%2 wireID=%3", uuidText(uuid), binding.displayString(), wireID);
}

// --- dispatch ---

void HotkeyService::dispatch(std::uint32_t idValue, bool pressed)
{
    switch (idValue) {
    case number(QuorvikHotkeyID::record):
        // Needed although the grabs are lifted during a capture, because the bare-modifier
        // listener keeps running and reports here as well.
        if (m_suppressRecordForCapture) {
            m_log.info("Record hotkey ignored — key-capture UI is on screen");
            return;
        }
        if (pressed) {
            m_log.info("%1 pressed (toggle record)", m_recordBinding.displayString());
            if (onToggleRecord)
                onToggleRecord();
        } else {
            m_log.info("%1 released (toggle record)", m_recordBinding.displayString());
            // Record is the one id whose release is passed on; the others act on the press alone.
            // The callbacks are tested first, as calling an empty std::function throws.
            if (onToggleRecordReleased)
                onToggleRecordReleased();
        }
        return;
    case number(QuorvikHotkeyID::privatePaste):
        if (!pressed)
            return;
        m_log.info("%1 pressed (private paste)", m_privatePasteBinding.displayString());
        if (onPrivatePaste)
            onPrivatePaste();
        return;
    case number(QuorvikHotkeyID::cancel):
        if (!pressed)
            return;
        m_log.info("%1 pressed (cancel record)", m_cancelBinding.displayString());
        if (onCancelRecord)
            onCancelRecord();
        return;
    case number(QuorvikHotkeyID::rewrite):
        if (!pressed)
            return;
        m_log.info("Rewrite-selection hotkey pressed");
        if (onRewriteSelection)
            onRewriteSelection();
        return;
    case number(QuorvikHotkeyID::ask):
        if (pressed)
            emitBeginAsk();
        return;
    default:
        break;
    }
    if (!pressed)
        return;
    // An id that is not fixed has to be a transform's wire id. One with an empty action is logged
    // as unknown too.
    const auto uuid = m_transformIDs.constFind(idValue);
    const auto action = m_transformActions.constFind(idValue);
    if (uuid == m_transformIDs.cend() || action == m_transformActions.cend() || !*action) {
        m_log.error("Unknown hotkey id received: %1", idValue);
        return;
    }
    m_log.info("Transform hotkey fired: id=%1 transform=%2", idValue, uuidText(*uuid));
    // The action may register hotkeys again; call copies.
    const QUuid transform = *uuid;
    const auto run = *action;
    run(transform);
}

void HotkeyService::emitBeginAsk()
{
    if (m_suppressRecordForCapture) {
        m_log.info("Ask hotkey ignored — key-capture UI is on screen");
        // Ends the gesture that the listener has just begun, so that it does not go on to a submit
        // for an Ask that never started.
        m_askListener->resetAskGesture();
        return;
    }
    const ContinuousInstant now = m_now();
    // Only an accepted begin moves the time forward. With begins at 0, 30 and 60 ms, the one at 30
    // is dropped and the one at 60 passes, as it is measured from 0; a gap of exactly 50 ms passes
    // too.
    if (m_lastBeginAskAt && now - *m_lastBeginAskAt < askBeginDebounce)
        return;
    m_lastBeginAskAt = now;
    m_log.info("%1 pressed (Ask anything)", m_askBinding.displayString());
    if (onBeginAsk)
        onBeginAsk();
}

void HotkeyService::submitAsk(AskSubmitTrigger trigger)
{
    if (m_suppressRecordForCapture)
        return;
    // The submitting key by its name on this keyboard: the bare Command or fn key.
    const HotkeyBinding key { std::uint16_t(trigger == AskSubmitTrigger::command ? 55 : 63), 0 };
    // The trigger changes only this line: Command is logged as "Super tapped", fn as "Right Ctrl
    // pressed". Both lead to the same callback.
    m_log.info(trigger == AskSubmitTrigger::command ? QStringLiteral("%1 tapped (submit Ask)")
                                                    : QStringLiteral("%1 pressed (submit Ask)"),
        key.displayString());
    if (onSubmitAsk)
        onSubmitAsk();
}

} // namespace quorvik
