#pragma once

#include "Config/AppConstants.h"
#include "OnDevice/VoiceEngine.h"
#include "Views/Screens/VoiceEngine/VoiceEngineHeroCard.h"
#include "Views/Screens/VoiceEngine/VoiceEngineStatus.h"
#include "Views/Theme/Tokens.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace quorvik {

// The rules of one engine row: its look (background, outline, opacity) and the
// download's percentage; what its status area shows is VoiceEngineRowModel::statusFor.
namespace VoiceEngineRow {

Tokens::Color background(bool isPreviewed, bool hovering);
Tokens::Color outlineColor(bool isActive);
double outlineWidth(bool isActive);
// Dimmed only when listed and unable to run; a dimmed row still takes clicks.
double opacity(bool isActive, const VoiceEngineRowAction& action);
// The progress × 100, rounded half away from zero; a value that is no finite number
// is 0 (the bar is then empty too).
int percentage(double progress);
double barValue(double progress);
QString downloadingText(double progress);
// "Speed 90%", "Acc 98%".
QString speedText(VoiceEngine engine);
QString accuracyText(VoiceEngine engine);

} // namespace VoiceEngineRow

// One engine's row as the voice-engine page draws it, kept up to date by the page's
// model: whether it is the active or the previewed engine, and its status. Announces a
// change only when something shown changed. Main thread only.
class VoiceEngineRowModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the voice-engine page's model")
    Q_PROPERTY(QString engine READ engineRaw CONSTANT)
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString subtitle READ subtitle CONSTANT)
    Q_PROPERTY(bool isNew READ isNew CONSTANT)
    Q_PROPERTY(quorvik::VoiceEngineHeroCard::ProviderMark mark READ mark CONSTANT)
    Q_PROPERTY(QString speedText READ speedText CONSTANT)
    Q_PROPERTY(QString accuracyText READ accuracyText CONSTANT)
    Q_PROPERTY(bool isActive READ isActive NOTIFY changed)
    Q_PROPERTY(bool isPreviewed READ isPreviewed NOTIFY changed)
    Q_PROPERTY(Status status READ status NOTIFY changed)
    Q_PROPERTY(QString reason READ reason NOTIFY changed)
    Q_PROPERTY(QString label READ label NOTIFY changed)
    Q_PROPERTY(QString failureReason READ failureReason NOTIFY changed)
    Q_PROPERTY(double progress READ progress NOTIFY changed)
    Q_PROPERTY(QString downloadingText READ downloadingText NOTIFY changed)
    Q_PROPERTY(double opacity READ opacity NOTIFY changed)
    Q_PROPERTY(int outlineColor READ outlineColor NOTIFY changed)
    Q_PROPERTY(double outlineWidth READ outlineWidth NOTIFY changed)
public:
    // What the trailing end of the row shows; the active pill wins over any action.
    enum class Status { active, unavailable, downloading, retry, activate, checking };
    Q_ENUM(Status)
    static Status statusFor(bool isActive, const VoiceEngineRowAction& action);

    explicit VoiceEngineRowModel(VoiceEngine engine, QObject* parent = nullptr);

    VoiceEngine engineValue() const { return m_engine; }
    QString engineRaw() const { return VoiceEngines::rawValue(m_engine); }
    QString title() const { return VoiceEngines::displayName(m_engine); }
    QString subtitle() const { return VoiceEngines::subtitle(m_engine, AppConstants::backendDeployment()); }
    bool isNew() const { return VoiceEngines::isNew(m_engine); }
    VoiceEngineHeroCard::ProviderMark mark() const;
    QString speedText() const { return VoiceEngineRow::speedText(m_engine); }
    QString accuracyText() const { return VoiceEngineRow::accuracyText(m_engine); }

    bool isActive() const { return m_isActive; }
    bool isPreviewed() const { return m_isPreviewed; }
    const VoiceEngineRowAction& action() const { return m_action; }
    Status status() const;
    QString reason() const;
    QString label() const;
    // Why the last attempt failed, shown on the row under its ratings beside Retry;
    // empty in every other state.
    QString failureReason() const;
    double progress() const;
    QString downloadingText() const;
    double opacity() const { return VoiceEngineRow::opacity(m_isActive, m_action); }
    // The hover is the view's own: a pointer crossing a row redraws its background
    // alone. Pass the row's isPreviewed so that the binding follows it.
    Q_INVOKABLE int backgroundFor(bool isPreviewed, bool hovering) const
    {
        return int(VoiceEngineRow::background(isPreviewed, hovering));
    }
    int outlineColor() const { return int(VoiceEngineRow::outlineColor(m_isActive)); }
    double outlineWidth() const { return VoiceEngineRow::outlineWidth(m_isActive); }

    void update(bool isActive, bool isPreviewed, VoiceEngineRowAction action);

signals:
    void changed();

private:
    const VoiceEngine m_engine;
    bool m_isActive = false;
    bool m_isPreviewed = false;
    VoiceEngineRowAction m_action = VoiceEngineRowActions::Activate {};
};

} // namespace quorvik
