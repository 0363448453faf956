#include "OnDevice/Parakeet/ParakeetEnginePolicy.h"

#include "OnDevice/Parakeet/ParakeetModelManager.h"
#include "Utilities/FireAndForget.h"

namespace quorvik {

namespace {

QCoro::Task<> loadModel(QPointer<ParakeetModelManager> model)
{
    if (!model)
        co_return;
    auto loading = model->load();
    co_await loading; // a failure shows in the manager's state
}

} // namespace

ParakeetEnginePolicy::ParakeetEnginePolicy(VoiceEngineChoice& settings, ParakeetModelManager& model, QObject* parent)
    : QObject(parent)
    , m_settings(settings)
    , m_model(model)
    , m_lastNotified(settings.selected())
{
    // Only real changes after this point count: a repeat of the value last seen is none.
    connect(&m_settings, &VoiceEngineChoice::selectedChanged, this, [this](VoiceEngine engine) {
        if (engine == m_lastNotified)
            return;
        m_lastNotified = engine;
        selectionDidChange(engine);
    });
}

void ParakeetEnginePolicy::loadInBackground()
{
    fireAndForget(loadModel(QPointer<ParakeetModelManager>(&m_model)));
}

void ParakeetEnginePolicy::selectionDidChange(VoiceEngine engine)
{
    if (engine != VoiceEngine::parakeet) {
        m_model.unload();
        return;
    }
    // Chosen before anything looked at the library or the files: look now.
    if (m_model.state().kind == ParakeetModelState::Kind::checking)
        m_model.refresh();
    if (m_model.isReady() || !m_model.isModelOnDisk())
        return;
    loadInBackground();
}

void ParakeetEnginePolicy::start()
{
    // With another engine chosen, the speech library and the model's files wait for
    // Parakeet's choice or its screen: a launch opens neither.
    if (m_settings.selected() != VoiceEngine::parakeet)
        return;
    m_model.refresh();
    if (m_model.isModelOnDisk()) {
        m_log.info(QStringLiteral("Parakeet is the selected engine — loading its model in the background"));
        loadInBackground();
    }
}

QCoro::Task<bool> ParakeetEnginePolicy::activate()
{
    const QPointer<ParakeetEnginePolicy> self(this);
    const VoiceEngine before = m_settings.selected();
    auto installing = m_model.install();
    const bool ready = co_await installing;
    if (!self || !ready)
        co_return false;
    const VoiceEngine now = m_settings.selected();
    if (now == before) {
        m_settings.select(VoiceEngine::parakeet);
        co_return true;
    }
    if (now != VoiceEngine::parakeet)
        m_model.unload();
    co_return false;
}

} // namespace quorvik
