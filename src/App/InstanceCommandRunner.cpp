#include "App/InstanceCommandRunner.h"

#include "Logging/Logger.h"
#include "Pipeline/RecordingPipeline.h"
#include "Shell/QuorvikAppDelegate.h"
#include "Utilities/FireAndForget.h"

namespace quorvik {

namespace {

const Logger& commandLog()
{
    static const Logger logger(LogCategory::app);
    return logger;
}

} // namespace

InstanceCommandRunner::InstanceCommandRunner(RecordingPipeline& pipeline)
    : m_pipeline(pipeline)
{
}

void InstanceCommandRunner::run(InstanceCommand command)
{
    using State = RecordingPipeline::PipelineState;
    const State state = m_pipeline.state();
    const bool dictating
        = state == State::recording && m_pipeline.capturePurpose() == RecordingPipeline::CapturePurpose::dictation;
    const bool asking
        = state == State::recording && m_pipeline.capturePurpose() == RecordingPipeline::CapturePurpose::ask;
    switch (command) {
    case InstanceCommand::show:
        QuorvikAppDelegate::applicationShouldHandleReopen(true);
        return;
    case InstanceCommand::toggleRecording:
        fireAndForget(m_pipeline.toggleRecord());
        return;
    case InstanceCommand::startRecording:
        if (state == State::idle && !m_pipeline.isStarting()) {
            fireAndForget(m_pipeline.toggleRecord());
            return;
        }
        break;
    case InstanceCommand::stopRecording:
        if (dictating) {
            fireAndForget(m_pipeline.toggleRecord());
            return;
        }
        break;
    case InstanceCommand::cancel:
        fireAndForget(m_pipeline.cancelRecord());
        return;
    case InstanceCommand::ask:
        if (state == State::idle) {
            fireAndForget(m_pipeline.beginAsk());
            return;
        }
        if (asking) {
            fireAndForget(m_pipeline.submitAsk());
            return;
        }
        break;
    }
    commandLog().info("%1 does nothing now (state=%2)", InstanceCommands::option(command),
        QString::fromLatin1(QMetaEnum::fromType<State>().valueToKey(int(state))));
}

} // namespace quorvik
