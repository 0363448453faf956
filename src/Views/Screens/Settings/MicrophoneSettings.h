#pragma once

#include "Views/Screens/Settings/MicrophoneDeviceRow.h"
#include "Views/Window/ScreenModel.h"
#include "Views/Window/WindowEnvironment.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace quorvik {

class AudioInput;
struct AudioInputDeviceInfo;
class UserDefaults;

// The Microphone page: the system default and each input device the audio server
// lists (monitors of outputs left out), the one chosen stored under "mic.deviceID" (empty
// for the system default), a row for a saved device that is not connected, and the
// microphone test. The device list is read each time the page is shown, never while it
// stays. Main thread only.
class MicrophoneSettings : public quorvik::ScreenModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool compact READ compact WRITE setCompact NOTIFY compactChanged)
    Q_PROPERTY(QList<quorvik::MicrophoneDeviceRow> rows READ rows NOTIFY changed)
    Q_PROPERTY(QString selectedID READ selectedID NOTIFY changed)
public:
    // What a row of the list is.
    enum class RowKind { systemDefault, device, none, missing };
    Q_ENUM(RowKind)

    struct DeviceEntry {
        QString id;
        QString label;
        QString subtitle;
        bool operator==(const DeviceEntry&) const = default;
    };
    // One row of the list: what it says, which id Select stores (none: no selection
    // controls), whether it is the card's last, and its kind.
    struct Row {
        using Kind = RowKind;
        Kind kind = Kind::device;
        QString label;
        QString subtitle;
        std::optional<QString> selectID;
        bool isLast = false;
        bool operator==(const Row&) const = default;
    };

    // Made by the page's QML over its window's services.
    explicit MicrophoneSettings(QObject* parent = nullptr);
    MicrophoneSettings(AudioInput* input, UserDefaults* defaults, WindowEnvironment environment, bool compact,
        QObject* parent = nullptr);

    bool compact() const { return m_compact; }
    void setCompact(bool compact)
    {
        if (compact == m_compact)
            return;
        m_compact = compact;
        emit compactChanged();
    }
    QString selectedID() const;
    // Each row as the page shows it.
    QList<MicrophoneDeviceRow> rows() const;

    // The rules, by value.
    static DeviceEntry entry(const AudioInputDeviceInfo& device);
    static QString systemDefaultSubtitle(const std::optional<QString>& defaultName);
    static QList<Row> rows(
        const QList<DeviceEntry>& devices, const std::optional<QString>& defaultName, const QString& selectedID);

    // Reads the devices and the default again (the page calls it on each showing).
    Q_INVOKABLE void refresh();
    // Stores the id ("" for the system default).
    Q_INVOKABLE void select(const QString& id);
    Q_INVOKABLE void openTest();

signals:
    void compactChanged();
    void changed();

private:
    void build(const WindowServices& window) override;
    void start(AudioInput* input, UserDefaults* defaults, WindowEnvironment environment);
    QPointer<AudioInput> m_input;
    UserDefaults* m_defaults = nullptr;
    WindowEnvironment m_environment;
    bool m_compact = false;
    QList<DeviceEntry> m_devices;
    std::optional<QString> m_defaultName;
};

} // namespace quorvik
