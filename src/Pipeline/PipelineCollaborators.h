#pragma once

#include "Account/Authenticating.h"
#include "Assistant/AssistantActionExecuting.h"
#include "Assistant/AssistantAnswering.h"
#include "Assistant/Reports/PasteTargetReporting.h"
#include "Assistant/Reports/TranscriptionQualityReporting.h"
#include "Assistant/Rewriting.h"
#include "Config/UserDefaults.h"
#include "Dictation/DictationCapturing.h"
#include "Hotkeys/HotkeyHandling.h"
#include "Indicator/IndicatorState.h"
#include "Paste/PasteTargetTracking.h"
#include "Paste/Pasting.h"
#include "Paste/PostPasteEditWatching.h"
#include "Platform/Workspace.h"
#include "Shell/SoundFeedback.h"
#include "Stores/AskHistoryRecording.h"
#include "Stores/ClipboardHistoring.h"
#include "Stores/PendingTranscribing.h"
#include "Stores/RecordingUploading.h"
#include "Transcription/CleanupFormatting.h"
#include "Transcription/CleanupRetryPolicy.h"
#include "Transcription/Transcribing.h"

#include <functional>

namespace quorvik {

// Everything the pipeline and its roads drive. The first group must be given; the
// second may be left empty, and each use of one is skipped then.
struct PipelineCollaborators {
    DictationCapturing* recorder = nullptr;
    Transcribing* transcription = nullptr;
    CleanupFormatting* cleanupFormatter = nullptr;
    Rewriting* rewrite = nullptr;
    Pasting* paste = nullptr;
    ClipboardHistoring* history = nullptr;
    IndicatorPresenting* indicator = nullptr;
    Authenticating* auth = nullptr;
    HotkeyHandling* hotkeys = nullptr;
    SoundFeedback* sounds = nullptr;
    PendingTranscribing* pending = nullptr;
    AssistantAnswering* assistant = nullptr;
    AssistantActionExecuting* actionExecutor = nullptr;
    Workspace* workspace = nullptr; // the frontmost application at capture start
    UserDefaults* defaults = nullptr; // the recording mode, "copy.toClipboard"

    RecordingUploading* uploader = nullptr;
    TranscriptionQualityReporting* quality = nullptr;
    AskHistoryRecording* askHistory = nullptr;
    std::function<void()> scheduleUsageRefresh; // the usage service's debounced refresh
    PasteTargetReporting* pasteTargets = nullptr;
    PostPasteEditWatching* editWatcher = nullptr;
    PasteTargetTracking* pasteTargetTracking = nullptr; // the checks behind a paste-target report

    CleanupRetryPolicy cleanupRetry;
};

} // namespace quorvik
