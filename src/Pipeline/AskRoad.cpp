/*
 * Runs one spoken question from the stopped capture to something on the indicator. `answer` drives
 * it: hearQuestion yields a text or a transcription error, ask passes the text to the assistant,
 * and showResult or handleAssistantError ends the run. An empty question ends it before the
 * assistant is reached. Both `answer` and `ask` test isAborted after a suspension, before they
 * touch the collaborators again, since those are held by reference and may be gone.
 */
#include "Pipeline/AskRoad.h"

#include "Assistant/AssistantTranscriptSelector.h"
#include "Pipeline/BackendFailureNotice.h"
#include "Transcription/TranscriptionResponseValidation.h"

namespace quorvik {

namespace {

const QString noQuestionHeard = QStringLiteral("No question heard");
const QString noAnswer = QStringLiteral("Couldn't get an answer");

// An answer card has room for two source links; the history keeps them all.
constexpr qsizetype shownSourceLimit = 2;

} // namespace

// The collaborators are kept by reference, so they must outlive each use made before an abort; the
// delivery is shared and stays valid for as long as this job does.
AskRoad::AskRoad(const PipelineCollaborators& collaborators, std::shared_ptr<CaptureDelivery> delivery)
    : m_c(collaborators)
    , m_delivery(std::move(delivery))
{
}

// The arguments come by value because the coroutine's frame must own them across its suspensions.
QCoro::Task<> AskRoad::answer(std::optional<DictationCapture> capture, std::optional<QString> bundleID)
{
    if (!capture) {
        showNoCapture();
        co_return;
    }
    auto hearing = hearQuestion(std::move(*capture), std::move(bundleID));
    const tl::expected<QString, TranscriptionError> question = co_await hearing;
    if (isAborted())
        co_return;
    if (!question) {
        m_delivery->handleTranscriptionError(question.error(), true);
        co_return;
    }
    // Both a capture without text or audio and a transcription of mere white space arrive here as
    // an empty string. That is a cancelled question rather than a failure, hence the notice and
    // the cancelled cue.
    if (question->isEmpty()) {
        m_c.indicator->show(IndicatorState::notice(noQuestionHeard));
        m_c.sounds->play(SoundFeedback::Cue::cancelled);
        co_return;
    }
    auto asking = ask(*question);
    // Nothing of the pipeline is used after this suspension, so no abort check follows.
    co_await asking;
}

void AskRoad::showNoCapture()
{
    // The missing capture does not say why it is missing; the recorder's state tells a device
    // failure, shown with its own message, from a recording that simply held nothing.
    const AudioRecorderState recorderState = m_c.recorder->state();
    if (recorderState.kind == AudioRecorderState::Kind::error) {
        m_log.error(QStringLiteral("Question capture failed: %1"), recorderState.message);
        m_c.indicator->show(IndicatorState::error(recorderState.message));
        m_c.sounds->play(SoundFeedback::Cue::error);
    } else {
        m_c.indicator->show(IndicatorState::notice(noQuestionHeard));
        m_c.sounds->play(SoundFeedback::Cue::cancelled);
    }
}

QCoro::Task<tl::expected<QString, TranscriptionError>> AskRoad::hearQuestion(
    DictationCapture capture, std::optional<QString> bundleID)
{
    const std::optional<QString> selected
        = AssistantTranscriptSelector::select(capture.liveText, std::nullopt, capture.onDeviceText);
    // A text the selector accepts is used as it is, without a transcription request, even when
    // audio is there too. With neither text nor audio the result is an empty question, not an
    // error.
    if (selected || !capture.audio || capture.audio->isEmpty())
        co_return selected.value_or(QString());
    TranscriptionRequest request;
    request.audio = *capture.audio;
    request.audioFormat = capture.audioFormat;
    request.durationMs = capture.durationMs;
    request.appBundleID = std::move(bundleID);
    // The assistant gets the question as spoken, so clean-up is off; the vocabulary comes from the
    // capture's own policy.
    request.cleanupEnabled = false;
    request.fillerWordsEnabled = false;
    request.vocabulary = capture.processingPolicy.vocabulary;
    auto transcribing = m_c.transcription->transcribe(request);
    const auto response = co_await transcribing;
    // From here on just the frame's own response and request are read, so the abort check can wait
    // for the caller.
    if (!response)
        co_return tl::unexpected(response.error());
    // A response that came back but does not pass validation for this request becomes an error, so
    // a partial question is not asked.
    if (!TranscriptionResponseValidation::accepts(*response, request))
        co_return tl::unexpected(TranscriptionError::incompleteTranscript());
    co_return response->text.trimmed();
}

QCoro::Task<> AskRoad::ask(QString question)
{
    if (!m_c.assistant) {
        // Without an assistant there is nobody to ask; the question ends unanswered.
        m_log.error(QStringLiteral("Ask failed: %1"), QStringLiteral("no_assistant"));
        m_c.indicator->show(IndicatorState::error(noAnswer));
        m_c.sounds->play(SoundFeedback::Cue::error);
        co_return;
    }
    auto asking = m_c.assistant->ask(question);
    const auto answer = co_await asking;
    if (isAborted())
        co_return;
    if (!answer) {
        handleAssistantError(answer.error());
        co_return;
    }
    // The refresh hook may be unset, and runs once the assistant has answered, not after a
    // failure.
    if (m_c.scheduleUsageRefresh)
        m_c.scheduleUsageRefresh();
    showResult(question, *answer);
}

void AskRoad::showResult(const QString& question, const AssistantResult& result)
{
    if (const auto* action = result.asAction()) {
        // An action enters the history after the executor has opened it; with no executor, or a
        // refusal, the error shows and nothing is recorded.
        if (m_c.actionExecutor && m_c.actionExecutor->execute(action->url)) {
            m_c.indicator->show(IndicatorState::actionConfirmation(action->text));
            if (m_c.askHistory)
                m_c.askHistory->record(question, result);
        } else {
            m_c.indicator->show(IndicatorState::error(QStringLiteral("That action couldn't be opened safely")));
            m_c.sounds->play(SoundFeedback::Cue::error);
        }
    } else if (const auto* reply = result.asAnswer()) {
        // `first` needs a count no larger than the list: five sources give min(5, 2) = 2, one
        // source gives 1. The history below receives the uncut result.
        m_c.indicator->show(IndicatorState::askAnswer(
            reply->text, reply->sources.first(std::min(reply->sources.size(), shownSourceLimit))));
        if (m_c.askHistory)
            m_c.askHistory->record(question, result);
    }
}

QString AskRoad::logCode(const AssistantError& error)
{
    using Kind = AssistantError::Kind;
    switch (error.kind) {
    case Kind::backend:
        return error.backend.logCode();
    case Kind::emptyQuery:
        return QStringLiteral("empty_query");
    case Kind::emptyResponse:
        return QStringLiteral("empty_response");
    }
    // Reached just for a kind outside the cases above, so the log line still has a code.
    return QStringLiteral("other");
}

void AskRoad::handleAssistantError(const AssistantError& error)
{
    using Kind = AssistantError::Kind;
    m_log.error(QStringLiteral("Ask failed: %1"), logCode(error));
    switch (error.kind) {
    case Kind::backend:
        // An account prompt comes first, then the network words, then the backend's own message,
        // and noAnswer when it sent none.
        m_c.indicator->show(
            BackendFailureNotice::explained(error.backend, QStringLiteral("Network error — try again"), noAnswer));
        break;
    case Kind::emptyQuery:
        m_c.indicator->show(IndicatorState::notice(noQuestionHeard));
        break;
    case Kind::emptyResponse:
        m_c.indicator->show(IndicatorState::error(noAnswer));
        break;
    }
    // Shared by all kinds, so an empty query the assistant reports sounds as an error, though its
    // notice is the one used for a question nobody heard.
    m_c.sounds->play(SoundFeedback::Cue::error);
}

} // namespace quorvik
