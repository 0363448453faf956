#pragma once

// Every log category of the program, in one table: the name a component logs under
// (what log filters, QUORVIK_LOG_DEBUG and the Logs page see) and what it covers. A
// new component adds its line here and constructs its Logger from it.
namespace quorvik::LogCategory {

inline constexpr char app[] = "app"; // start-up, the application object, service addresses
inline constexpr char appleSpeech[] = "system-speech"; // captures on the system speech recogniser
inline constexpr char appleSpeechModel[] = "system-speech-model"; // the system recogniser's model and its installation
inline constexpr char askHistory[] = "ask-history"; // the Ask history service
inline constexpr char askHistoryStore[] = "ask-history-store"; // the Ask history database
inline constexpr char askHotkey[] = "ask-hotkey"; // the Ask hotkey listener and its key tap
inline constexpr char assistant[] = "assistant"; // Ask requests to the assistant
inline constexpr char assistantAction[] = "assistant-action"; // actions the assistant carries out
inline constexpr char audioDevice[] = "audio-device"; // microphones, capture sessions, buffer checks
inline constexpr char audioPlayback[] = "audio-playback"; // playing recordings back
inline constexpr char audioRecorder[] = "audio-recorder"; // the batch recorder and its files
inline constexpr char auth[] = "auth"; // sign-in, tokens, refresh, the saved session
inline constexpr char bareModifierListener[] = "bare-mod-listener"; // the bare-modifier record key
inline constexpr char bluetoothMicrophone[] = "bluetooth-microphone"; // the Bluetooth microphone offer
inline constexpr char cleanup[] = "cleanup"; // cloud clean-up of transcripts
inline constexpr char clipboardHistory[] = "clipboard-history"; // the dictation history service
inline constexpr char clipboardStore[] = "clipboard-store"; // the dictation history database
inline constexpr char container[] = "container"; // building and wiring the long-lived services
inline constexpr char dictionaryLearning[] = "dictionary-learning"; // learning dictionary terms from corrections
inline constexpr char firstRun[] = "first-run"; // the once-per-launch decision to open the main window
inline constexpr char historyEdit[] = "history-edit"; // editing a History entry's final text
inline constexpr char homeActivityFeed[] = "home-activity-feed"; // the Home screen's feed of recent captures
inline constexpr char hotkey[] = "hotkey"; // the hotkey service and its global grabs
inline constexpr char http[] = "http"; // the backend HTTP layer
inline constexpr char indicator[] = "indicator"; // the floating indicator, its panel and the Bluetooth prompt panel
inline constexpr char keychain[] = "keychain"; // the keyring store of secrets
inline constexpr char launchAtLogin[] = "launch-at-login"; // starting with the desktop session
inline constexpr char liveCapture[] = "live-capture"; // the live capture, its frame queue and pump
inline constexpr char liveWs[] = "live-ws"; // the live transcription socket
inline constexpr char localBackend[] = "local-backend"; // the local backend the program starts when none is configured
inline constexpr char localCleanup[] = "local-cleanup"; // clean-up with the on-device language model
inline constexpr char localModel[] = "local-model"; // the local language-model server
inline constexpr char logsUI[] = "logs-ui"; // the Logs screen
inline constexpr char micMeter[] = "mic-meter"; // the onboarding microphone meter
inline constexpr char micMonitor[] = "mic-monitor"; // the microphone level monitor
inline constexpr char parakeet[] = "parakeet"; // Parakeet captures and their transcription
inline constexpr char parakeetModel[] = "parakeet-model"; // the Parakeet model: download, load, engine policy
inline constexpr char parakeetRuntime[] = "parakeet-runtime"; // the on-device speech library behind Parakeet
inline constexpr char paste[] = "paste"; // paste transactions
inline constexpr char pasteTarget[] = "paste-target"; // reports of where a paste went
inline constexpr char pending[] = "pending"; // captures saved for retry
inline constexpr char permissions[] = "permissions"; // microphone, accessibility and input permissions
inline constexpr char pipeline[] = "pipeline"; // the recording pipeline: gestures, captures, delivery, timing summaries
inline constexpr char qt[] = "qt"; // Qt's own messages, routed into the log
inline constexpr char quality[] = "quality"; // transcription quality reports
inline constexpr char recordingStore[] = "recording-store"; // saved recordings of history entries
inline constexpr char recordingUpload[] = "recording-upload"; // uploads of retained recordings
inline constexpr char rewrite[] = "rewrite"; // rewrites of selected text
inline constexpr char sounds[] = "sounds"; // sound feedback
inline constexpr char streamingRecorder[] = "streaming-recorder"; // the dictation recorder, its live socket
inline constexpr char theme[] = "theme"; // the light or dark appearance
inline constexpr char timer[] = "timer"; // continuous-clock timers
inline constexpr char transcribe[] = "transcribe"; // batch transcription
inline constexpr char transforms[] = "transforms"; // the transforms catalogue and its hotkeys
inline constexpr char updates[] = "updates"; // the update feed and installs
inline constexpr char usage[] = "usage"; // usage statistics
inline constexpr char vocabulary[] = "vocabulary"; // the vocabulary service
inline constexpr char vocabularyRemote[] = "vocabulary-remote"; // the vocabulary on the backend
inline constexpr char vocabularyStore[] = "vocabulary-store"; // the vocabulary kept on disk
inline constexpr char wayland[] = "wayland"; // the Wayland session: what it offers, its clipboard and keyboard
inline constexpr char voiceEngine[] = "voice-engine"; // the user's choice of speech engine
inline constexpr char workspace[] = "workspace"; // opening URLs, files and folders on the desktop

} // namespace quorvik::LogCategory
