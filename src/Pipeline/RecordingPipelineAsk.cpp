/*
 * Takes a spoken question from the ask gesture to a card on screen. beginAsk refuses, submits or
 * starts a capture depending on what the pipeline is doing. submitAsk either parks the request
 * while the recorder is starting or hands over to stopAndAsk, which stops the recorder, settles on
 * the question text, asks the assistant and shows the outcome. m_capturePurpose ties these
 * together: beginAsk sets it to ask, submitAsk acts only while it holds that value, and stopAndAsk
 * puts it back to dictation.
 */
#include "Assistant/AssistantTranscriptSelector.h"
#include "Pipeline/BackendFailureNotice.h"
#include "Pipeline/RecordingPipeline.h"
#include "Transcription/TranscriptionResponseValidation.h"

namespace quorvik {

namespace {

const QString noQuestionHeard = QStringLiteral("No question heard");
const QString noAnswer = QStringLiteral("Couldn't get an answer");

// An answer card has room for two source links; the history keeps them all.
constexpr qsizetype shownSourceLimit = 2;

} // namespace

// The paths that refuse reset the ask gesture themselves, because no later step of this ask would
// do it.
QCoro::Task<> RecordingPipeline::beginAsk()
{
    if (!m_c.auth->isSignedIn()) {
        m_c.hotkeys->resetAskGesture();
        m_c.indicator->show(IndicatorState::simple(IndicatorState::Kind::signInRequired));
        co_return;
    }
    if (m_state == PipelineState::processing) {
        m_c.hotkeys->resetAskGesture();
        co_return;
    }
    // A starting recorder counts as live although the state is not yet recording. Otherwise a
    // quick second gesture would start another capture instead of submitting this one.
    const bool captureLive = m_isStarting || m_state == PipelineState::recording;
    if (captureLive && m_capturePurpose == CapturePurpose::ask) {
        // A second begin gesture while the question is being recorded submits it.
        auto submit = submitAsk();
        co_await submit;
        co_return;
    }
    // The live capture is a dictation here, so it keeps running untouched and only the gesture is
    // dropped.
    if (captureLive) {
        m_c.hotkeys->resetAskGesture();
        m_log.info(QStringLiteral("Ask ignored — dictation is already in flight"));
        co_return;
    }
    // The purpose has to be set before startRecording, so that a second gesture during the start
    // already finds an ask to submit. A start action left from an earlier capture is cleared, or
    // it could be applied to this one.
    m_capturePurpose = CapturePurpose::ask;
    m_pendingStartAction.reset();
    resetHoldGesture();
    m_c.indicator->show(IndicatorState::simple(IndicatorState::Kind::askRecording));
    auto start = startRecording();
    co_await start;
}

QCoro::Task<> RecordingPipeline::submitAsk()
{
    if (m_capturePurpose != CapturePurpose::ask) {
        m_c.hotkeys->resetAskGesture();
        co_return;
    }
    // The recorder is not running yet, so the submit is stored as the pending start action instead
    // of calling stopAndAsk now.
    if (m_isStarting) {
        m_pendingStartAction = PendingStartAction::submitAsk();
        m_log.info(QStringLiteral("Ask submit requested while recorder is starting"));
        co_return;
    }
    if (m_state == PipelineState::recording) {
        auto ask = stopAndAsk();
        co_await ask;
        co_return;
    }
    // Neither starting nor recording: there is nothing to submit.
    m_c.hotkeys->resetAskGesture();
}

QCoro::Task<> RecordingPipeline::stopAndAsk()
{
    m_c.hotkeys->resetAskGesture();
    resetHoldGesture();
    // The state changes before the first co_await, so a begin gesture that arrives during the
    // waits below meets the processing check and returns.
    setState(PipelineState::processing);
    m_c.sounds->play(SoundFeedback::Cue::stop);
    m_c.hotkeys->unregisterCancelHotkey();
    m_c.indicator->show(IndicatorState::simple(IndicatorState::Kind::askProcessing));
    m_run->startedAt.reset();

    // Becomes null if the pipeline is destroyed during a wait. It is checked after each co_await
    // before a member is touched again.
    const QPointer<RecordingPipeline> self(this);
    // A question has no live final worth waiting for: the batch answer covers it.
    auto stopping = m_c.recorder->stopCapture(std::nullopt);
    std::optional<DictationCapture> capture = co_await stopping;
    if (!self)
        co_return;

    // Every exit below needs this while the pipeline still exists, or the state would stay at
    // processing and block the next ask. It captures this, so the exits for a destroyed pipeline
    // must not call it.
    auto finish = [this] {
        setState(PipelineState::idle);
        replaceRun();
        m_capturePurpose = CapturePurpose::dictation;
    };

    // No capture has two meanings: a recorder in its error state shows its own message, while any
    // other state is reported as no question heard.
    if (!capture) {
        const AudioRecorderState recorderState = m_c.recorder->state();
        if (recorderState.kind == AudioRecorderState::Kind::error) {
            m_log.error(QStringLiteral("Question capture failed: %1"), recorderState.message);
            m_c.indicator->show(IndicatorState::error(recorderState.message));
            m_c.sounds->play(SoundFeedback::Cue::error);
        } else {
            m_c.indicator->show(IndicatorState::notice(noQuestionHeard));
            m_c.sounds->play(SoundFeedback::Cue::cancelled);
        }
        finish();
        co_return;
    }

    std::optional<QString> question
        = AssistantTranscriptSelector::select(capture->liveText, std::nullopt, capture->onDeviceText);
    // The audio is transcribed only when the selector found no question in the live or on-device
    // text.
    if (!question && capture->audio && !capture->audio->isEmpty()) {
        TranscriptionRequest request;
        request.audio = *capture->audio;
        request.audioFormat = capture->audioFormat;
        request.durationMs = capture->durationMs;
        request.appBundleID = m_run->bundleID;
        request.cleanupEnabled = false;
        request.fillerWordsEnabled = false;
        request.vocabulary = capture->processingPolicy.vocabulary;
        auto transcribing = m_c.transcription->transcribe(request);
        const auto response = co_await transcribing;
        if (!self)
            co_return;
        // A refused call and a response that fails validation are folded into one failure, so both
        // leave through the same error path.
        std::optional<TranscriptionError> failure;
        if (!response)
            failure = response.error();
        else if (!TranscriptionResponseValidation::accepts(*response, request))
            failure = TranscriptionError::incompleteTranscript();
        if (failure) {
            handleTranscriptionError(*failure, true);
            finish();
            co_return;
        }
        question = response->text.trimmed();
    }

    // Covers a capture with neither text nor audio as well as a transcription that trims to
    // nothing, such as one made of spaces.
    if (!question || question->isEmpty()) {
        m_c.indicator->show(IndicatorState::notice(noQuestionHeard));
        m_c.sounds->play(SoundFeedback::Cue::cancelled);
        finish();
        co_return;
    }

    if (!m_c.assistant) {
        // Without an assistant there is nobody to ask; the question ends unanswered.
        m_log.error(QStringLiteral("Ask failed: %1"), QStringLiteral("no assistant attached"));
        m_c.indicator->show(IndicatorState::error(noAnswer));
        m_c.sounds->play(SoundFeedback::Cue::error);
        finish();
        co_return;
    }
    auto asking = m_c.assistant->ask(*question);
    const auto answer = co_await asking;
    if (!self)
        co_return;
    if (!answer) {
        handleAssistantError(answer.error());
        finish();
        co_return;
    }
    // Runs for actions and replies alike, even if the action then fails to open. A failed ask has
    // already returned.
    if (m_c.scheduleUsageRefresh)
        m_c.scheduleUsageRefresh();
    const AssistantResult& result = *answer;
    if (const auto* action = result.asAction()) {
        // A missing executor and a failed execute end the same way, and neither puts the question
        // in the history.
        if (m_c.actionExecutor && m_c.actionExecutor->execute(action->url)) {
            m_c.indicator->show(IndicatorState::actionConfirmation(action->text));
            if (m_c.askHistory)
                m_c.askHistory->record(*question, result);
        } else {
            m_c.indicator->show(IndicatorState::error(QStringLiteral("That action couldn't be opened safely")));
            m_c.sounds->play(SoundFeedback::Cue::error);
        }
    } else if (const auto* reply = result.asAnswer()) {
        // first() must not be asked for more than the list holds: five sources give min(5, 2) = 2,
        // a single one gives min(1, 2) = 1.
        m_c.indicator->show(IndicatorState::askAnswer(
            reply->text, reply->sources.first(std::min(reply->sources.size(), shownSourceLimit))));
        if (m_c.askHistory)
            m_c.askHistory->record(*question, result);
    }
    finish();
}

// Chooses the card and plays the error cue but leaves the state alone, so the caller still has to
// return the pipeline to idle.
void RecordingPipeline::handleAssistantError(const AssistantError& error)
{
    using Kind = AssistantError::Kind;
    switch (error.kind) {
    case Kind::backend:
        m_c.indicator->show(
            BackendFailureNotice::indicator(error.backend, QStringLiteral("Network error — try again"), noAnswer));
        break;
    case Kind::emptyQuery:
        m_c.indicator->show(IndicatorState::notice(noQuestionHeard));
        break;
    case Kind::emptyResponse:
        m_c.indicator->show(IndicatorState::error(noAnswer));
        break;
    }
    m_c.sounds->play(SoundFeedback::Cue::error);
}

} // namespace quorvik
