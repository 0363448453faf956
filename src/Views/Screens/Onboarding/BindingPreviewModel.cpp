/*
 * Turns reports of the fn key into a held state, and a long enough hold into one confirmation.
 * Reports meet in setFnDown, which raises the alert when Accessibility is missing and otherwise
 * arms a delayed check. The check carries the number of the press that armed it, so an earlier
 * press cannot confirm on behalf of a later one. After the confirmation, holds still change the
 * held state but arm nothing.
 */
#include "Views/Screens/Onboarding/BindingPreviewModel.h"

#include "Shell/PermissionsService.h"
#include "Utilities/NotificationCenter.h"

#include <QPointer>
#include <QTimer>

namespace quorvik {

BindingPreviewModel::BindingPreviewModel(Services inputs, QObject* parent)
    : QObject(parent)
    , m_inputs(std::move(inputs))
{
    if (!m_inputs.after) {
        // The context object ties the timer to its receiver: once that is destroyed the work never
        // runs, which the check in setFnDown relies on when it captures `this`.
        m_inputs.after = [](std::chrono::milliseconds delay, QObject* context, std::function<void()> work) {
            QTimer::singleShot(delay, context, std::move(work));
        };
    }
    if (m_inputs.permissions)
        connect(m_inputs.permissions, &PermissionsService::accessibilityChanged, this,
            &BindingPreviewModel::accessibilityChanged);
    connect(&NotificationCenter::defaultCenter(), &NotificationCenter::posted, this,
        [this](const QString& name, const QVariant& object) {
            if (name != QLatin1String(fnKeyChangedNotification))
                return;
            // Anything but a Bool counts as fn up.
            setFnDown(object.typeId() == QMetaType::Bool && object.toBool());
        });
}

BindingPreviewModel::~BindingPreviewModel() = default;

void BindingPreviewModel::setShowAlert(bool show)
{
    if (show == m_showAlert)
        return;
    m_showAlert = show;
    emit showAlertChanged();
}

bool BindingPreviewModel::accessibilityGranted() const
{
    return m_inputs.permissions && m_inputs.permissions->accessibility() == PermissionStatus::granted;
}

void BindingPreviewModel::setActive(bool active)
{
    if (active == m_active)
        return;
    m_active = active;
    // m_active is already false here, so setFnDown would ignore a release; the state is cleared
    // directly instead.
    if (!active && m_fnDown) {
        m_fnDown = false;
        emit fnDownChanged();
    }
    emit activeChanged();
}

bool BindingPreviewModel::isFnKey(quint32 nativeScanCode) const
{
    if (!m_inputs.keyCodeOf)
        return false;
    const std::optional<std::uint16_t> code = m_inputs.keyCodeOf(nativeScanCode);
    return code && *code == 63;
}

void BindingPreviewModel::setFnDown(bool down)
{
    // A repeat of the current state (the same press seen by the monitor and by the
    // notification) never re-arms the check.
    if (!m_active || down == m_fnDown)
        return;
    m_fnDown = down;
    emit fnDownChanged();
    if (!down)
        return;
    if (!accessibilityGranted()) {
        setShowAlert(true);
        return;
    }
    if (m_didConfirm)
        return;
    // A release cancels no timer; the number makes the old check harmless. Press at 0 ms (1),
    // release at 300, press again at 500 (2): the check at 900 finds 1 against 2 and stops, and
    // the one at 1400 confirms.
    const qint64 generation = ++m_holdGeneration;
    m_inputs.after(holdDuration, this, [this, generation] {
        if (generation != m_holdGeneration || !m_fnDown || m_didConfirm)
            return;
        // Set before the callback, so nothing the callback sets off can confirm a second time.
        m_didConfirm = true;
        if (m_inputs.onBindingConfirmed)
            m_inputs.onBindingConfirmed();
    });
}

void BindingPreviewModel::openAccessibilitySettings()
{
    if (m_inputs.permissions)
        m_inputs.permissions->openAccessibilitySettings();
}

} // namespace quorvik
