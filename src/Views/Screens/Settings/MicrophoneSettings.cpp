/*
 * Builds the microphone page's rows from three inputs: a snapshot of the devices, the name of the
 * default one and the stored device id. refresh() takes the snapshot, and rows() joins it with the
 * stored id on each read, so a new selection shows without reading the devices again. select()
 * only writes to the defaults; their change signal comes back as changed(), which makes QML read
 * the rows anew.
 */
#include "Views/Screens/Settings/MicrophoneSettings.h"

#include "Audio/AudioInput.h"
#include "Config/SettingsKeys.h"
#include "Config/UserDefaults.h"
#include "Views/Window/ModalKind.h"

namespace quorvik {

MicrophoneSettings::MicrophoneSettings(QObject* parent)
    : ScreenModel(parent)
{
}

MicrophoneSettings::MicrophoneSettings(
    AudioInput* input, UserDefaults* defaults, WindowEnvironment environment, bool compact, QObject* parent)
    : ScreenModel(parent)
    , m_compact(compact)
{
    start(input, defaults, std::move(environment));
}

void MicrophoneSettings::build(const WindowServices& window)
{
    const Services& app = window.services();
    start(app.audioInput, app.defaults, window.environment());
}

void MicrophoneSettings::start(AudioInput* input, UserDefaults* defaults, WindowEnvironment environment)
{
    m_input = input;
    m_defaults = defaults;
    m_environment = std::move(environment);
    // The page is the connection's context object, so the connection ends with the page and the
    // lambda never runs on a destroyed one.
    if (m_defaults)
        connect(m_defaults, &UserDefaults::changed, this, [this](const QString& key) {
            if (key == SettingsKeys::micDeviceID)
                emit changed();
        });
}

QString MicrophoneSettings::selectedID() const
{
    // A key that was never stored and a missing store both read as the empty id, which is the
    // system default's.
    return m_defaults ? m_defaults->stringValue(SettingsKeys::micDeviceID).value_or(QString()) : QString();
}

MicrophoneSettings::DeviceEntry MicrophoneSettings::entry(const AudioInputDeviceInfo& device)
{
    return { device.uniqueID, device.name,
        device.manufacturer.isEmpty() ? device.typeIdentifier : device.manufacturer };
}

QString MicrophoneSettings::systemDefaultSubtitle(const std::optional<QString>& defaultName)
{
    if (defaultName)
        return QStringLiteral("Follows the system sound settings — currently %1.").arg(*defaultName);
    return QStringLiteral("Follows the input device chosen in the system sound settings.");
}

QList<MicrophoneSettings::Row> MicrophoneSettings::rows(
    const QList<DeviceEntry>& devices, const std::optional<QString>& defaultName, const QString& selectedID)
{
    // An empty id means the system default, which cannot be missing. Example: devices A and B with
    // stored id C give the rows default, A, B, missing; no devices with stored id C gives default,
    // none, missing.
    bool missing = !selectedID.isEmpty();
    for (const DeviceEntry& d : devices)
        if (d.id == selectedID)
            missing = false;
    QList<Row> out;
    // The id here is empty but present, unlike the std::nullopt of the none and missing rows, so
    // this row can be selected.
    out.append({ Row::Kind::systemDefault, QStringLiteral("System default"), systemDefaultSubtitle(defaultName),
        QString(), false });
    for (const DeviceEntry& d : devices)
        out.append({ Row::Kind::device, d.label, d.subtitle, d.id, false });
    if (devices.isEmpty())
        out.append({ Row::Kind::none, QStringLiteral("No microphones found"),
            QStringLiteral("Connect or enable a microphone to record."), std::nullopt, false });
    if (missing)
        out.append({ Row::Kind::missing, QStringLiteral("Saved microphone unavailable"),
            QStringLiteral("The device you picked isn't connected. Recordings use the system default until it's back."),
            std::nullopt, false });
    // The system default row is never last: a device, the none row or the missing row
    // always follows it.
    out.last().isLast = true;
    return out;
}

QList<MicrophoneDeviceRow> MicrophoneSettings::rows() const
{
    const QString selected = selectedID();
    QList<MicrophoneDeviceRow> out;
    // Whether a row can be selected depends on the optional being set, not on the text of the id.
    // The none and missing rows also come out with an empty id, and the check on r.selectID keeps
    // them from showing as selected when the stored id is empty.
    for (const Row& r : rows(m_devices, m_defaultName, selected))
        out.append({ .label = r.label,
            .subtitle = r.subtitle,
            .selectable = r.selectID.has_value(),
            .id = r.selectID.value_or(QString()),
            .selected = r.selectID && *r.selectID == selected,
            .isLast = r.isLast,
            .offersSystemDefault = r.kind == RowKind::missing });
    return out;
}

void MicrophoneSettings::refresh()
{
    // Both are emptied first, so without an input the page falls back to the none row and the
    // general subtitle.
    m_devices.clear();
    m_defaultName.reset();
    if (m_input) {
        for (const AudioInputDeviceInfo& d : m_input->devices())
            if (d.isMicrophone)
                m_devices.append(entry(d));
        // A default device that is not a microphone leaves the name unset, and the subtitle then
        // names no device.
        if (const std::optional<AudioInputDeviceInfo> d = m_input->defaultDevice(); d && d->isMicrophone)
            m_defaultName = d->name;
    }
    emit changed();
}

void MicrophoneSettings::select(const QString& id)
{
    if (m_defaults)
        m_defaults->setValue(SettingsKeys::micDeviceID, id);
}

void MicrophoneSettings::openTest()
{
    m_environment.presentModal(ModalKind::testMic());
}

} // namespace quorvik
