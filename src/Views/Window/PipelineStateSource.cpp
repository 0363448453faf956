/*
 * Stores the pipeline's state and emits stateChanged only when a set really changes it.
 */
#include "Views/Window/PipelineStateSource.h"

namespace quorvik {

PipelineStateSource::PipelineStateSource(QObject* parent)
    : QObject(parent)
{
}

void PipelineStateSource::setState(State state)
{
    if (m_state == state)
        return;
    m_state = state;
    emit stateChanged();
}

} // namespace quorvik
