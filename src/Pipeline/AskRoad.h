#pragma once

#include "Assistant/AssistantError.h"
#include "Assistant/AssistantResult.h"
#include "Dictation/DictationCapture.h"
#include "Logging/Logger.h"
#include "Pipeline/AbortableJob.h"
#include "Pipeline/CaptureDelivery.h"
#include "Pipeline/PipelineCollaborators.h"
#include "Transcription/TranscriptionError.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <memory>
#include <optional>

namespace quorvik {

// Ask by voice once the question's capture has stopped: the question taken from the
// capture's texts or transcribed from its audio, asked, and the answer (or the action)
// shown and kept in the Ask history. The pipeline holds its interlock around `answer`.
class AskRoad : public AbortableJob {
public:
    AskRoad(const PipelineCollaborators& collaborators, std::shared_ptr<CaptureDelivery> delivery);

    // `capture` as the stop handed it back (none when the recorder returned none);
    // `bundleID`, the application the question was asked in.
    QCoro::Task<> answer(std::optional<DictationCapture> capture, std::optional<QString> bundleID);

private:
    void showNoCapture();
    // The question the capture holds, or its transcription; empty when none was heard.
    QCoro::Task<tl::expected<QString, TranscriptionError>> hearQuestion(
        DictationCapture capture, std::optional<QString> bundleID);
    QCoro::Task<> ask(QString question);
    void showResult(const QString& question, const AssistantResult& result);
    void handleAssistantError(const AssistantError& error);
    // The failure's code in the log: the backend's ("http_502", "network") or the Ask's own.
    static QString logCode(const AssistantError& error);

    const Logger m_log { LogCategory::pipeline };
    const PipelineCollaborators& m_c;
    const std::shared_ptr<CaptureDelivery> m_delivery;
};

} // namespace quorvik
