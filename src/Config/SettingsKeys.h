#pragma once

#include <QLatin1String>

namespace quorvik {

// Every key of the settings file (`UserDefaults`), named once. The spellings are those
// the file already holds on the user's disk: renaming one loses the user's setting.
namespace SettingsKeys {

// Shortcuts, each a `HotkeyBinding` as JSON; the record gesture's mode.
inline constexpr QLatin1String hotkeyRecord("hotkey.record");
inline constexpr QLatin1String hotkeyPrivatePaste("hotkey.privatePaste");
inline constexpr QLatin1String hotkeyRewrite("hotkey.rewrite");
inline constexpr QLatin1String hotkeyCancel("hotkey.cancel");
inline constexpr QLatin1String hotkeyAsk("hotkey.ask");
inline constexpr QLatin1String recordingMode("recording.mode");

// Capture and engines.
inline constexpr QLatin1String micDeviceID("mic.deviceID");
inline constexpr QLatin1String voiceEngineSelected("voiceEngine.selected");
inline constexpr QLatin1String localModelServerURL("localModel.serverURL");
inline constexpr QLatin1String localModelModel("localModel.model");

// Clean-up and vocabulary.
inline constexpr QLatin1String fillerWordsEnabled("fillerWords.enabled");
inline constexpr QLatin1String fillerWordsList("fillerWords.list");
inline constexpr QLatin1String dictionaryLearnFromEdits("dictionary.learnFromEdits");
// The Dictionary screen's explainer card was hidden for good.
inline constexpr QLatin1String dictionaryExplainerDismissed("dictionary.explainerDismissed");
inline constexpr QLatin1String vocabularyKeytermsActive("vocabulary.keyterms.active");
// Followed by the account's user id, made safe for a key (`VocabularyLocalStore::termsKey`).
inline constexpr QLatin1String vocabularyTermsPrefix("vocabulary.terms.");

// Transforms; an undecodable value is kept under its key with `setAsideSuffix` appended.
inline constexpr QLatin1String transformsCustom("transforms.custom");
inline constexpr QLatin1String transformsBuiltinHotkeys("transforms.builtin.hotkeys");
inline constexpr QLatin1String setAsideSuffix(".corrupt");

// Delivery and History.
inline constexpr QLatin1String copyToClipboard("copy.toClipboard");
inline constexpr QLatin1String historyKeepRecordings("history.keepRecordings");

// Indicator, sounds and theme.
inline constexpr QLatin1String indicatorPosition("indicator.position");
inline constexpr QLatin1String indicatorAlwaysVisible("indicator.alwaysVisible");
inline constexpr QLatin1String waveformStyle("waveform.style");
inline constexpr QLatin1String soundsEnabled("sounds.enabled");
inline constexpr QLatin1String themeMode("theme.mode");

// Onboarding.
inline constexpr QLatin1String onboardingCompleted("onboarding.completed");
inline constexpr QLatin1String onboardingSkipped("onboarding.skipped");
inline constexpr QLatin1String onboardingResumeStep("onboarding.resumeStep");

} // namespace SettingsKeys

} // namespace quorvik
