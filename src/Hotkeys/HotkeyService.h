#pragma once

#include "Hotkeys/AskChordSpec.h"
#include "Hotkeys/AskHotkeyListener.h"
#include "Hotkeys/BareModifierListener.h"
#include "Hotkeys/GlobalHotkeys.h"
#include "Hotkeys/HotkeyBinding.h"
#include "Hotkeys/HotkeyHandling.h"
#include "Hotkeys/QuorvikHotkeyID.h"
#include "Hotkeys/RecordBindingUpdating.h"
#include "Logging/Logger.h"
#include "Utilities/ContinuousClock.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

namespace quorvik {

class UserDefaults;

// The one way system-wide key gestures reach the program. Owns the five fixed
// bindings (loaded from and stored in the settings), registers them as global
// hotkeys, runs the Ask and bare-modifier listeners for what a hotkey cannot express
// (a bare modifier record key, the fn gestures), and turns every event into one of the
// seven callbacks. Transform hotkeys share the same dispatch. Main thread only.
class HotkeyService : public QObject, public HotkeyHandling, public RecordBindingUpdating {
    Q_OBJECT
    Q_PROPERTY(quorvik::HotkeyService::KeysRoad keysRoad READ keysRoad WRITE setKeysRoad NOTIFY keysRoadChanged)
    Q_PROPERTY(HotkeyBinding recordBinding READ recordBinding NOTIFY recordBindingChanged)
    Q_PROPERTY(HotkeyBinding privatePasteBinding READ privatePasteBinding NOTIFY privatePasteBindingChanged)
    Q_PROPERTY(std::optional<HotkeyBinding> rewriteBinding READ rewriteBinding NOTIFY rewriteBindingChanged)
    Q_PROPERTY(HotkeyBinding cancelBinding READ cancelBinding NOTIFY cancelBindingChanged)
    Q_PROPERTY(HotkeyBinding askBinding READ askBinding NOTIFY askBindingChanged)
    Q_PROPERTY(bool suppressRecordForCapture READ suppressRecordForCapture WRITE setSuppressRecordForCapture NOTIFY
            suppressRecordForCaptureChanged)
public:
    static constexpr HotkeyBinding defaultRecordBinding { 49, 0x300 }; // Command-Shift-Space
    static constexpr HotkeyBinding defaultPrivatePasteBinding { 9, 0x300 }; // Command-Shift-V
    static constexpr HotkeyBinding defaultCancelBinding { 53, 0 }; // Escape
    static constexpr HotkeyBinding defaultAskBinding { 49, 0x10000 }; // fn+Space

    // Two Ask begins closer together than this are one.
    static constexpr std::chrono::milliseconds askBeginDebounce { 50 };

    // `now` is a monotonic clock, for the Ask debounce. Loads the stored bindings and
    // follows the application's active state; registers nothing yet.
    HotkeyService(UserDefaults& defaults, std::unique_ptr<GlobalHotkeys> globalHotkeys,
        std::unique_ptr<AskHotkeyListener> askListener, std::unique_ptr<BareModifierListener> bareListener,
        std::function<ContinuousInstant()> now = &ContinuousClock::now, QObject* parent = nullptr);
    ~HotkeyService() override;

    HotkeyBinding recordBinding() const { return m_recordBinding; }
    HotkeyBinding privatePasteBinding() const { return m_privatePasteBinding; }
    std::optional<HotkeyBinding> rewriteBinding() const { return m_rewriteBinding; }
    HotkeyBinding cancelBinding() const { return m_cancelBinding; }
    HotkeyBinding askBinding() const { return m_askBinding; }

    // While a key-capture editor of the program is on screen: the record hotkey, the
    // Ask begin and the Ask submission are ignored, and every global hotkey grab is
    // lifted so that the editor sees each key; the grabs come back when it is cleared.
    bool suppressRecordForCapture() const { return m_suppressRecordForCapture; }
    void setSuppressRecordForCapture(bool suppress);

    // The counted form for the editors that may be on screen together (the onboarding
    // walkthrough and the rebind modal over it): the suppression holds while any of them
    // holds it. Each begin is matched by one end; an end without a begin does nothing.
    void beginCaptureSuppression();
    void endCaptureSuppression();
    int captureSuppressionHolds() const { return m_captureSuppressionHolds; }

    bool isRegistered() const { return m_registered; }
    // Why the record binding's global hotkey is not in force after the latest
    // registration (another program holds the combination, say); none when it is, or
    // when it needs no grab (a bare modifier).
    std::optional<GlobalHotkeyError> recordRefusal() const { return m_recordRefusal; }

    // Where the keys are bound: the display's grabs (X11), the desktop's own shortcuts
    // (the GlobalShortcuts portal), or, on a Wayland session without them, grabs that
    // reach only XWayland programs, the desktop's own shortcut running the program's
    // toggle command being the road there. Told by the container as the session says.
    enum class KeysRoad { displayGrabs, desktopShortcuts, desktopCommand };
    Q_ENUM(KeysRoad)
    KeysRoad keysRoad() const { return m_keysRoad; }
    void setKeysRoad(KeysRoad road)
    {
        if (road == m_keysRoad)
            return;
        m_keysRoad = road;
        emit keysRoadChanged();
    }

    // HotkeyHandling
    void registerHotkeys() override;
    void registerCancelHotkey() override;
    void unregisterCancelHotkey() override;
    void resetAskGesture() override;
    void registerTransformHotkey(
        const QUuid& id, std::optional<HotkeyBinding> binding, std::function<void(const QUuid&)> action) override;

    // Releases every registration and stops both listeners.
    void unregisterHotkeys();

    // Binding changes: a binding that fails its acceptance rule is logged and changes
    // nothing; an accepted one is published, stored and registered anew.
    void updateRecordBinding(const HotkeyBinding& binding) override;
    void updatePrivatePasteBinding(const HotkeyBinding& binding);
    void updateRewriteBinding(std::optional<HotkeyBinding> binding);
    void updateCancelBinding(const HotkeyBinding& binding);
    void updateAskBinding(const HotkeyBinding& binding);

    // The accessibility permission (on this platform: an X11 session with XTest and
    // XInput2), as the permissions service publishes it. Becoming granted rebuilds the
    // key listeners, which stay inert when started without it.
    void setAccessibilityGranted(bool granted);
    void accessibilityPermissionDidBecomeGranted();

    // Whether the program is the active application: fn presses with no gesture in
    // progress are swallowed exactly while it is. Follows the application's state by
    // itself; tests set it.
    void setApplicationActive(bool active);

    // Why the latest binding change (update…Binding) did not take effect, in the user's
    // words: a binding its acceptance rule refuses, or a hotkey the display or the
    // program's own keys refused; none when it took.
    std::optional<QString> lastUpdateRefusal() const { return m_lastUpdateRefusal; }

    // The acceptance rules, the same for loading and for updates.
    static bool acceptsRecord(const HotkeyBinding& b);
    static bool acceptsOrdinary(const HotkeyBinding& b); // private paste, rewrite, cancel, transforms
    static bool acceptsAsk(const HotkeyBinding& b);

signals:
    void recordBindingChanged();
    void privatePasteBindingChanged();
    void rewriteBindingChanged();
    void cancelBindingChanged();
    void askBindingChanged();
    void recordRefusalChanged();
    void keysRoadChanged();
    void suppressRecordForCaptureChanged();

private:
    void loadFromDefaults();
    void observeApplicationState();
    void configureAskListener(std::optional<bool> suppressIdleFn = std::nullopt);
    bool recordIsBareFn() const;
    std::optional<AskChordSpec> askChordSpec() const;

    // The registration's error, none when it took.
    std::optional<GlobalHotkeyError> registerHotkey(QuorvikHotkeyID id, const HotkeyBinding& binding);
    void setRecordRefusal(std::optional<GlobalHotkeyError> refusal);
    void registerFixedGlobalHotkeys();
    void registerCachedTransforms();
    void registerCancelGlobal();
    void registerTransformGlobal(const QUuid& uuid, std::uint32_t wireID, const HotkeyBinding& binding);
    void releaseGlobalHotkeys();
    void reregister();
    void store(const QString& key, const HotkeyBinding& binding);
    // A binding change's start: true when `accepted`; else the refusal is noted and logged.
    bool admit(bool accepted, const HotkeyBinding& binding, const char* logLine);
    // After the registration: the refusal of the hotkey with this id, if any.
    void noteRegistrationRefusal(QuorvikHotkeyID id);

    void dispatch(std::uint32_t idValue, bool pressed);
    void emitBeginAsk();
    void submitAsk(AskSubmitTrigger trigger);

    Logger m_log { LogCategory::hotkey };
    UserDefaults& m_defaults;
    std::unique_ptr<GlobalHotkeys> m_global;
    std::unique_ptr<AskHotkeyListener> m_askListener;
    std::unique_ptr<BareModifierListener> m_bareListener;
    std::function<ContinuousInstant()> m_now;

    HotkeyBinding m_recordBinding = defaultRecordBinding;
    HotkeyBinding m_privatePasteBinding = defaultPrivatePasteBinding;
    std::optional<HotkeyBinding> m_rewriteBinding;
    HotkeyBinding m_cancelBinding = defaultCancelBinding;
    HotkeyBinding m_askBinding = defaultAskBinding;
    std::optional<GlobalHotkeyError> m_recordRefusal;
    KeysRoad m_keysRoad = KeysRoad::displayGrabs;
    // The latest registration's refusals of the fixed hotkeys, by id.
    QHash<std::uint32_t, GlobalHotkeyError> m_fixedRefusals;
    std::optional<QString> m_lastUpdateRefusal;
    bool m_suppressRecordForCapture = false;
    int m_captureSuppressionHolds = 0;

    // Whether registerHotkeys() is in force; kept apart from any registration, since
    // the cancel and transform hotkeys may be registered before it.
    bool m_registered = false;
    bool m_applicationActive = false;
    bool m_accessibilityGranted = false;

    // Fixed hotkeys registered by registerHotkeys() (never cancel).
    QList<GlobalHotkeys::Ref> m_registeredRefs;
    // The cancel hotkey: wanted between registerCancelHotkey() and
    // unregisterCancelHotkey(), held while `m_cancelRef` is set.
    bool m_cancelWanted = false;
    std::optional<GlobalHotkeys::Ref> m_cancelRef;

    // Transform hotkeys. Wire ids are handed out once per transform and never reused.
    QHash<QUuid, GlobalHotkeys::Ref> m_transformRefs;
    QHash<std::uint32_t, std::function<void(const QUuid&)>> m_transformActions;
    QHash<std::uint32_t, QUuid> m_transformIDs;
    QHash<QUuid, std::uint32_t> m_wireIDByTransform;
    QHash<QUuid, HotkeyBinding> m_cachedTransformBindings;
    std::uint32_t m_nextTransformWireID = firstTransformWireID;

    std::optional<ContinuousInstant> m_lastBeginAskAt;
};

} // namespace quorvik
