#pragma once

#include "Shell/InstanceCommand.h"

namespace quorvik {

class RecordingPipeline;

// Carries out a command of a later launch or of the session bus on the running
// program. A desktop's own shortcut gives a press only, so recording toggles: start
// and stop are the toggle's halves, each doing nothing where it does not apply.
class InstanceCommandRunner {
public:
    // `pipeline` must outlive the runner.
    explicit InstanceCommandRunner(RecordingPipeline& pipeline);

    void run(InstanceCommand command);

private:
    RecordingPipeline& m_pipeline;
};

} // namespace quorvik
