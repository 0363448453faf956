#pragma once

#include "Logging/Logger.h"
#include "OnDevice/VoiceEngine.h"
#include "OnDevice/VoiceEngineChoice.h"

namespace quorvik {

class UserDefaults;

// The user's choice of speech engine, kept under "voiceEngine.selected" as the engine's
// raw value and published on every change. It records a wish: whether the engine can
// serve a capture is decided when the capture is routed. Main thread only; the
// container builds one and hands it to the recorder, the screens and the Parakeet
// engine policy.
class VoiceEngineSettings : public VoiceEngineChoice {
    Q_OBJECT
public:
    // Reads the stored choice once: a missing or unknown value (any other spelling,
    // capitalisation included) is the cloud, and nothing is written back.
    explicit VoiceEngineSettings(UserDefaults& defaults, QObject* parent = nullptr);

    VoiceEngine selected() const override { return m_selected; }

    // Makes `engine` the choice: observers hear of it before it is stored. The engine
    // already selected changes nothing, not even the stored value.
    void select(VoiceEngine engine) override;

private:
    const Logger m_log { LogCategory::voiceEngine };
    UserDefaults& m_defaults;
    VoiceEngine m_selected = VoiceEngine::cloud;
};

} // namespace quorvik
