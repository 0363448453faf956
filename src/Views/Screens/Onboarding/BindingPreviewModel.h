#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

namespace quorvik {

class PermissionsService;

// The shortcut step's pane: proves the program sees fn's stand-in (Right Control). A
// press lights the cap; an unbroken hold of 0.9 s with Accessibility granted confirms
// the binding once; without Accessibility a press raises the alert instead. Reports
// come from the pane's key monitor and from "quorvik.fnKeyChanged". Main thread only.
class BindingPreviewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the onboarding model")
    Q_PROPERTY(bool fnDown READ isFnDown NOTIFY fnDownChanged)
    Q_PROPERTY(bool showAlert READ showAlert WRITE setShowAlert NOTIFY showAlertChanged)
    Q_PROPERTY(bool accessibilityGranted READ accessibilityGranted NOTIFY accessibilityChanged)
    Q_PROPERTY(bool active READ isActive WRITE setActive NOTIFY activeChanged)
public:
    static constexpr std::chrono::milliseconds holdDuration { 900 };
    static constexpr const char* fnKeyChangedNotification = "quorvik.fnKeyChanged";

    // The program's key code of a key event's native scan code; none for other keys.
    using KeyCodeOf = std::function<std::optional<std::uint16_t>(quint32 nativeScanCode)>;
    using After = std::function<void(std::chrono::milliseconds delay, QObject* context, std::function<void()> work)>;

    struct Services {
        PermissionsService* permissions = nullptr; // null: Accessibility counts as missing
        std::function<void()> onBindingConfirmed;
        KeyCodeOf keyCodeOf;
        After after; // QTimer when empty
    };

    explicit BindingPreviewModel(Services inputs, QObject* parent = nullptr);
    ~BindingPreviewModel() override;

    bool isFnDown() const { return m_fnDown; }
    bool showAlert() const { return m_showAlert; }
    void setShowAlert(bool show);
    bool accessibilityGranted() const;
    bool didConfirm() const { return m_didConfirm; }
    // Whether the pane is shown: leaving clears the held state, so a check still
    // pending finds fn up.
    bool isActive() const { return m_active; }
    void setActive(bool active);

    // The one entry for fn changes from both sources.
    void setFnDown(bool down);
    // Whether a key with this native scan code is fn's stand-in.
    bool isFnKey(quint32 nativeScanCode) const;

    Q_INVOKABLE void openAccessibilitySettings();

signals:
    void fnDownChanged();
    void showAlertChanged();
    void accessibilityChanged();
    void activeChanged();

private:
    Services m_inputs;
    bool m_fnDown = false;
    bool m_showAlert = false;
    bool m_didConfirm = false;
    bool m_active = true;
    qint64 m_holdGeneration = 0;
};

} // namespace quorvik
