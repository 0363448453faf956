#pragma once

#include "Config/BackendDeployment.h"
#include "OnDevice/Parakeet/ParakeetModelState.h"
#include "OnDevice/SystemRecognizer/AppleSpeechModelState.h"

#include <QString>

#include <optional>
#include <variant>

namespace quorvik {

// What an engine's row offers, computed from its model's state. Equal only when the
// case and every payload are equal: two fractions of one download are two values.
namespace VoiceEngineRowActions {

struct Unavailable {
    QString reason;
    bool operator==(const Unavailable&) const = default;
};
struct Downloading {
    double progress = 0; // 0 ... 1, passed on as the manager published it
    bool operator==(const Downloading&) const = default;
};
struct Retry {
    QString reason; // the manager's failure message, shown as help
    QString label; // the short status on the row
    bool operator==(const Retry&) const = default;
};
struct Activate {
    bool operator==(const Activate&) const = default;
};
struct Checking {
    bool operator==(const Checking&) const = default;
};

} // namespace VoiceEngineRowActions

using VoiceEngineRowAction = std::variant<VoiceEngineRowActions::Unavailable, VoiceEngineRowActions::Downloading,
    VoiceEngineRowActions::Retry, VoiceEngineRowActions::Activate, VoiceEngineRowActions::Checking>;

// The warning strip's button; each runs the repair of the active engine.
enum class VoiceEngineWarningAction { download, retry, load };

struct VoiceEngineWarning {
    QString message;
    std::optional<VoiceEngineWarningAction> action;
    bool operator==(const VoiceEngineWarning&) const = default;
};

// The on-device engines' row actions and warnings from their models' states. The
// cloud has neither: its row always offers Activate, and it never warns.
namespace VoiceEngineStatus {

// "Download", "Retry", "Load".
QString title(VoiceEngineWarningAction action);
// The engine every warning says dictation uses meanwhile.
QString cloudName();
// The page's closing note on where cleanup and transcription run, under this deployment.
QString footnote(BackendDeployment deployment);

VoiceEngineRowAction rowAction(const AppleSpeechModelState& apple);
VoiceEngineRowAction rowAction(const ParakeetModelState& parakeet, bool modelOnDisk);
std::optional<VoiceEngineWarning> warning(const AppleSpeechModelState& apple);
std::optional<VoiceEngineWarning> warning(const ParakeetModelState& parakeet);

} // namespace VoiceEngineStatus

} // namespace quorvik
