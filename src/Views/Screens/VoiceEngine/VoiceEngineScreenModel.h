#pragma once

#include "OnDevice/VoiceEngine.h"
#include "Views/Screens/VoiceEngine/VoiceEngineRow.h"
#include "Views/Screens/VoiceEngine/VoiceEngineStatus.h"
#include "Views/Window/ScreenModel.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <array>
#include <optional>

namespace quorvik {

class AppleSpeechModelManager;
class ParakeetEnginePolicy;
class ParakeetModelManager;
class VoiceEngineChoice;

// The voice-engine page: which engine the hero card describes (the previewed one, else
// the selected one), the active engine's row and warning, the other two engines' rows
// with what each offers, and the page's actions. It decides nothing about a capture's
// route: it selects the cloud at once and an on-device engine only once its model is
// ready. The preview is its only state. Activations and repairs run to their end when
// the page is gone meanwhile; they hold the services, never the page. Main thread only;
// the four services outlive the page.
class VoiceEngineScreenModel : public quorvik::ScreenModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString selected READ selectedRaw NOTIFY selectionChanged)
    Q_PROPERTY(QString heroEngine READ heroEngineRaw NOTIFY heroChanged)
    Q_PROPERTY(quorvik::VoiceEngineHeroCard::Content hero READ hero NOTIFY heroChanged)
    Q_PROPERTY(quorvik::VoiceEngineRowModel* activeRow READ activeRow NOTIFY selectionChanged)
    Q_PROPERTY(QList<QObject*> availableRows READ availableRows NOTIFY selectionChanged)
    Q_PROPERTY(bool hasWarning READ hasWarning NOTIFY warningChanged)
    Q_PROPERTY(QString warningMessage READ warningMessage NOTIFY warningChanged)
    Q_PROPERTY(QString warningActionTitle READ warningActionTitle NOTIFY warningChanged)
    Q_PROPERTY(QString footnote READ footnote CONSTANT)
public:
    // Where cleanup and transcription run, for the page's closing note.
    static QString footnote() { return VoiceEngineStatus::footnote(AppConstants::backendDeployment()); }
    // Made by the screen's QML over its window's services.
    explicit VoiceEngineScreenModel(QObject* parent = nullptr);
    VoiceEngineScreenModel(VoiceEngineChoice& settings, AppleSpeechModelManager& appleSpeech,
        ParakeetModelManager& parakeet, ParakeetEnginePolicy& policy, QObject* parent = nullptr);
    ~VoiceEngineScreenModel() override;

    VoiceEngine selected() const;
    std::optional<VoiceEngine> previewed() const { return m_previewed; }
    VoiceEngine heroEngine() const { return m_previewed.value_or(selected()); }
    // cloud, appleSpeech, parakeet without the selected one.
    QList<VoiceEngine> availableEngines() const;
    std::optional<VoiceEngineWarning> activeWarning() const;
    VoiceEngineRowAction action(VoiceEngine engine) const;

    QString selectedRaw() const { return VoiceEngines::rawValue(selected()); }
    QString heroEngineRaw() const { return VoiceEngines::rawValue(heroEngine()); }
    VoiceEngineHeroCard::Content hero() const;
    VoiceEngineRowModel* activeRow() const;
    QList<QObject*> availableRows() const;
    VoiceEngineRowModel* row(VoiceEngine engine) const;
    bool hasWarning() const { return m_warning.has_value(); }
    QString warningMessage() const { return m_warning ? m_warning->message : QString(); }
    // Empty when the warning offers no button.
    QString warningActionTitle() const;

    // Each time the page is displayed: the Parakeet files are looked at again, then the
    // system model's state unless it is being worked on or cannot run here.
    Q_INVOKABLE void show();
    // A click on a row: the hero card describes that engine; the selection stays.
    Q_INVOKABLE void preview(const QString& engine);
    void preview(VoiceEngine engine);
    // Activate or Retry: previews the engine at once and selects it once it is ready.
    Q_INVOKABLE void activate(const QString& engine);
    void activate(VoiceEngine engine);
    // The warning strip's button: installs the active engine's model; the selection
    // never changes.
    Q_INVOKABLE void repairActiveEngine();

signals:
    void selectionChanged();
    void heroChanged();
    void warningChanged();

private:
    void build(const WindowServices& window) override;
    void start(VoiceEngineChoice& settings, AppleSpeechModelManager& appleSpeech, ParakeetModelManager& parakeet,
        ParakeetEnginePolicy& policy);
    static QCoro::Task<> refreshOnShow(QPointer<VoiceEngineScreenModel> self);
    static QCoro::Task<> activateAppleSpeech(
        QPointer<VoiceEngineChoice> settings, QPointer<AppleSpeechModelManager> appleSpeech);
    void update();

    VoiceEngineChoice* m_settings = nullptr;
    AppleSpeechModelManager* m_appleSpeech = nullptr;
    ParakeetModelManager* m_parakeet = nullptr;
    ParakeetEnginePolicy* m_policy = nullptr;
    std::optional<VoiceEngine> m_previewed;
    std::optional<VoiceEngineWarning> m_warning;
    std::array<VoiceEngineRowModel*, 3> m_rows {}; // in the order of VoiceEngines::allCases
};

} // namespace quorvik
