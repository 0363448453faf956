#pragma once

#include "Logging/Logger.h"
#include "OnDevice/VoiceEngineChoice.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>

namespace quorvik {

class ParakeetModelManager;

// Keeps the Parakeet model loaded while Parakeet is the chosen engine and unloaded
// otherwise, and carries out the user's switch to Parakeet, which may download the model
// first and never overrides a choice made meanwhile. It never downloads on a change of
// choice. Main thread only; both collaborators outlive it.
class ParakeetEnginePolicy : public QObject {
    Q_OBJECT
public:
    // Watches the choice from here on; looks at nothing yet.
    ParakeetEnginePolicy(VoiceEngineChoice& settings, ParakeetModelManager& model, QObject* parent = nullptr);

    ParakeetModelManager& model() const { return m_model; }

    // Once, at launch: when Parakeet is chosen, refreshes the model and loads it in the
    // background when its files are on disk; otherwise looks at nothing.
    void start();
    // True when Parakeet is now the chosen engine with its model ready.
    QCoro::Task<bool> activate();

private:
    void selectionDidChange(VoiceEngine engine);
    void loadInBackground();

    const Logger m_log { LogCategory::parakeetModel };
    VoiceEngineChoice& m_settings;
    ParakeetModelManager& m_model;
    VoiceEngine m_lastNotified;
};

} // namespace quorvik
