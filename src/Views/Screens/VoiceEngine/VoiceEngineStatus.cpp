/*
 * Maps the state of each on-device model to two independent results: the action its row offers and
 * the warning shown while that engine is the active one. Both are pure functions of the state
 * passed in, so callers ask again after each state change and compare the values. All warnings are
 * put together by warn from a prefix, the cloud engine's name and an ending, which keeps their
 * wording uniform. A new state kind needs a decision in both the rowAction and the warning switch
 * of its model.
 */
#include "Views/Screens/VoiceEngine/VoiceEngineStatus.h"

#include "OnDevice/VoiceEngine.h"

namespace quorvik {

namespace {

namespace StatusAction = VoiceEngineRowActions;
using AppleStatusKind = AppleSpeechModelState::Kind;
using ParakeetStatusKind = ParakeetModelState::Kind;

// How a warning ends: a state that ends by itself, one the user can repair, one
// nothing on this computer changes.
enum class Ending { untilReady, untilRepaired, final };

// Builds prefix, cloud name and ending into one sentence, so a prefix has to stop right before the
// name, with its trailing space. Without an action the strip has no button: the callers pass one
// for untilRepaired and none for the other endings.
VoiceEngineWarning warn(const char* prefix, Ending ending, std::optional<VoiceEngineWarningAction> action = {})
{
    // The prefixes hold an em dash, which takes several bytes in UTF-8; a Latin-1 conversion would
    // garble it.
    QString message = QString::fromUtf8(prefix) + VoiceEngineStatus::cloudName();
    switch (ending) {
    case Ending::untilReady:
        message += QStringLiteral(" until it's ready.");
        break;
    case Ending::untilRepaired:
        // Completes a prefix that says what the model isn't: "isn't loaded" is answered by "until
        // it is". A prefix without such a negation would not read properly with this ending.
        message += QStringLiteral(" until it is.");
        break;
    case Ending::final:
        message += QStringLiteral(".");
        break;
    }
    return { message, action };
}

// Shared by the failed and notDownloaded warnings, which differ only in their button: Retry or
// Download.
const char appleNotInstalled[]
    = "PocketSphinx's English model (Debian's pocketsphinx-en-us) isn't installed \u2014 dictation uses ";

} // namespace

QString VoiceEngineStatus::title(VoiceEngineWarningAction action)
{
    switch (action) {
    case VoiceEngineWarningAction::download:
        return QStringLiteral("Download");
    case VoiceEngineWarningAction::retry:
        return QStringLiteral("Retry");
    case VoiceEngineWarningAction::load:
        return QStringLiteral("Load");
    }
    return {};
}

QString VoiceEngineStatus::footnote(BackendDeployment deployment)
{
    // Takes the names from VoiceEngines, so the note follows a renamed engine; both texts need
    // exactly one %1 for it.
    const QString onDevice = VoiceEngines::displayName(VoiceEngine::appleSpeech) + QStringLiteral(" or ")
        + VoiceEngines::displayName(VoiceEngine::parakeet);
    if (deployment == BackendDeployment::local)
        return QStringLiteral("Every engine's cleanup runs in the local backend on this computer before anything is "
                              "pasted. With an on-device engine (%1), transcription happens in Quorvik itself; if it "
                              "can't finish a recording, the local backend's PocketSphinx transcribes it instead so no "
                              "words are lost. Nothing leaves this computer.")
            .arg(onDevice);
    return QStringLiteral("Every engine runs AI cleanup in the cloud before anything is pasted. With an on-device "
                          "engine (%1), transcription itself stays on this computer; if it can't finish a recording, "
                          "that recording is transcribed in the cloud instead so no words are lost.")
        .arg(onDevice);
}

QString VoiceEngineStatus::cloudName()
{
    return VoiceEngines::displayName(VoiceEngine::cloud);
}

// Looks at the model alone and knows nothing of the selection; the page replaces the result with
// Activate for the active engine.
VoiceEngineRowAction VoiceEngineStatus::rowAction(const AppleSpeechModelState& apple)
{
    switch (apple.kind) {
    case AppleStatusKind::downloading:
        return StatusAction::Downloading { apple.fraction };
    case AppleStatusKind::failed:
        // Retry takes the manager's message first and the short label second. Both are strings, so
        // swapping them would still compile.
        return StatusAction::Retry { apple.message, QStringLiteral("Download failed") };
    case AppleStatusKind::unsupportedOS:
        return StatusAction::Unavailable { QStringLiteral("Requires PocketSphinx") };
    case AppleStatusKind::unsupportedLocale:
        return StatusAction::Unavailable { QStringLiteral("Not supported on this computer") };
    case AppleStatusKind::checking:
        return StatusAction::Checking {};
    // A missing model still offers Activate, because activating installs it first and selects the
    // engine afterwards.
    case AppleStatusKind::notDownloaded:
    case AppleStatusKind::ready:
        return StatusAction::Activate {};
    }
    return StatusAction::Activate {};
}

// The disk flag matters only for a failure: with the files present the failure is labelled as one
// of loading, otherwise as one of downloading.
VoiceEngineRowAction VoiceEngineStatus::rowAction(const ParakeetModelState& parakeet, bool modelOnDisk)
{
    switch (parakeet.kind) {
    case ParakeetStatusKind::downloading:
        return StatusAction::Downloading { parakeet.fraction };
    case ParakeetStatusKind::failed:
        return StatusAction::Retry { parakeet.message,
            modelOnDisk ? QStringLiteral("Load failed") : QStringLiteral("Download failed") };
    case ParakeetStatusKind::unsupportedHardware:
        return StatusAction::Unavailable { QStringLiteral("Requires the Parakeet runtime") };
    // Loading shares the Checking action, which carries no fraction, so the row shows no
    // percentage for it.
    case ParakeetStatusKind::checking:
    case ParakeetStatusKind::loading:
        return StatusAction::Checking {};
    // These three look the same on a row, though they differ as warnings: notDownloaded offers
    // Download, downloaded offers Load and ready gives none.
    case ParakeetStatusKind::notDownloaded:
    case ParakeetStatusKind::downloaded:
    case ParakeetStatusKind::ready:
        return StatusAction::Activate {};
    }
    return StatusAction::Activate {};
}

// Only meaningful for the active engine, since each message says that dictation uses the cloud
// instead.
std::optional<VoiceEngineWarning> VoiceEngineStatus::warning(const AppleSpeechModelState& apple)
{
    switch (apple.kind) {
    case AppleStatusKind::downloading:
        return warn("PocketSphinx's English model is being installed \u2014 dictation uses ", Ending::untilReady);
    case AppleStatusKind::failed:
        return warn(appleNotInstalled, Ending::untilRepaired, VoiceEngineWarningAction::retry);
    case AppleStatusKind::unsupportedOS:
        return warn("This copy of Quorvik was built without PocketSphinx \u2014 dictation uses ", Ending::final);
    case AppleStatusKind::unsupportedLocale:
        return warn("PocketSphinx has no US English model on this computer \u2014 dictation uses ", Ending::final);
    case AppleStatusKind::notDownloaded:
        return warn(appleNotInstalled, Ending::untilRepaired, VoiceEngineWarningAction::download);
    // Checking gives no warning, so an active engine under check clears the strip until its next
    // state is known.
    case AppleStatusKind::checking:
    case AppleStatusKind::ready:
        return std::nullopt;
    }
    return std::nullopt;
}

std::optional<VoiceEngineWarning> VoiceEngineStatus::warning(const ParakeetModelState& parakeet)
{
    switch (parakeet.kind) {
    case ParakeetStatusKind::downloading:
        return warn("Parakeet model is downloading \u2014 dictation uses ", Ending::untilReady);
    case ParakeetStatusKind::failed:
        return warn("Parakeet model isn't ready \u2014 dictation uses ", Ending::untilRepaired,
            VoiceEngineWarningAction::retry);
    case ParakeetStatusKind::unsupportedHardware:
        return warn("Parakeet requires its runtime \u2014 dictation uses ", Ending::final);
    case ParakeetStatusKind::notDownloaded:
        return warn("Parakeet model isn't downloaded \u2014 dictation uses ", Ending::untilRepaired,
            VoiceEngineWarningAction::download);
    // Files on disk are not enough to run the engine: until the model is loaded the strip warns
    // and offers Load, while the same state on a listed row is a plain Activate.
    case ParakeetStatusKind::downloaded:
        return warn("Parakeet model isn't loaded \u2014 dictation uses ", Ending::untilRepaired,
            VoiceEngineWarningAction::load);
    case ParakeetStatusKind::loading:
        return warn("Parakeet model is loading \u2014 dictation uses ", Ending::untilReady);
    // Unlike loading, which warns until ready, a check stays silent here, although a row shows
    // both as Checking.
    case ParakeetStatusKind::checking:
    case ParakeetStatusKind::ready:
        return std::nullopt;
    }
    return std::nullopt;
}

} // namespace quorvik
