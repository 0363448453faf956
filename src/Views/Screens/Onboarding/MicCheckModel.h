#pragma once

#include "Audio/Meters/MeterState.h"
#include "Utilities/ContinuousClock.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace quorvik {

class MicLevelMeter;
class PermissionsService;

// The microphone step's pane: one level meter for the pane's life, the last 36 levels
// for the bars, the readout under the card and the voice rule that turns the prompt
// into the confirmation. Main thread only.
class MicCheckModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the onboarding model")
    Q_PROPERTY(QVariantList history READ historyValues NOTIFY historyChanged)
    Q_PROPERTY(bool didHearVoice READ didHearVoice NOTIFY didHearVoiceChanged)
    Q_PROPERTY(bool showMicAlert READ showMicAlert WRITE setShowMicAlert NOTIFY showMicAlertChanged)
    Q_PROPERTY(bool denied READ isDenied NOTIFY stateChanged)
    Q_PROPERTY(QString readout READ readout NOTIFY readoutChanged)
    Q_PROPERTY(bool active READ isActive WRITE setActive NOTIFY activeChanged)
public:
    static constexpr int historyLength = 36;
    static constexpr float voiceThreshold = 0.11f;
    static constexpr int voicedChangesNeeded = 4;
    static constexpr std::chrono::milliseconds minimumVoiceSpan { 350 };
    static constexpr int readoutWindow = 8;
    static constexpr float cleanThreshold = 0.15f;

    // `meter` is the pane's own; `now` a monotonic clock (ContinuousClock when empty).
    MicCheckModel(std::shared_ptr<MicLevelMeter> meter, PermissionsService* permissions,
        std::function<ContinuousInstant()> now = {}, QObject* parent = nullptr);
    ~MicCheckModel() override;

    // "-25 dB · clean": the level in dB full scale, rounded, and whether the last few
    // levels of `history` rose above a whisper.
    static QString readout(float level, const QList<float>& history);

    const QList<float>& history() const { return m_history; }
    QVariantList historyValues() const;
    bool didHearVoice() const { return m_didHearVoice; }
    bool showMicAlert() const { return m_showMicAlert; }
    void setShowMicAlert(bool show);
    MeterState state() const;
    bool isDenied() const { return state() == MeterState::denied; }
    QString readout() const;
    MicLevelMeter& meter() const { return *m_meter; }

    // Shown: the first time starts the meter; hidden: stops it and forgets the voice.
    bool isActive() const { return m_active; }
    void setActive(bool active);

    // One new level from the meter: into the history and through the voice rule.
    void noteLevel(float level);

    Q_INVOKABLE void openSettings();

signals:
    void historyChanged();
    void didHearVoiceChanged();
    void showMicAlertChanged();
    void stateChanged();
    void readoutChanged();
    void activeChanged();

private:
    void startMeter();

    std::shared_ptr<MicLevelMeter> m_meter;
    PermissionsService* m_permissions;
    std::function<ContinuousInstant()> m_now;
    QList<float> m_history;
    bool m_didHearVoice = false;
    bool m_showMicAlert = false;
    bool m_didStartMeter = false;
    bool m_active = false;
    int m_voicedFrames = 0;
    std::optional<ContinuousInstant> m_firstVoiceAt;
};

} // namespace quorvik
