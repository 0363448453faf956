#pragma once

#include "Dictation/DictationRoute.h"
#include "OnDevice/OnDeviceDictationCapturing.h"
#include "OnDevice/OnDeviceEngineError.h"
#include "OnDevice/OnDeviceModelStatus.h"
#include "OnDevice/SystemRecognizer/SpeechAnalyzer.h"

#include <tl/expected.hpp>

#include <functional>
#include <memory>

namespace quorvik {

// Builds the engine capture of an on-device route from the models' current state, or
// says why the route cannot run on the device. Loads, downloads and starts nothing.
namespace OnDeviceCaptureFactory {

// How each engine's capture is built, once its model allows it.
struct Engines {
    std::function<std::shared_ptr<OnDeviceDictationCapturing>(const QString& locale)> appleSpeech;
    std::function<std::shared_ptr<OnDeviceDictationCapturing>(ParakeetModelStatus& model)> parakeet;
};

// The system recogniser's builder: an AppleSpeechDictationCapture for the locale, on
// `recognizer` (which outlives every capture).
std::function<std::shared_ptr<OnDeviceDictationCapturing>(const QString& locale)> appleSpeechEngine(
    SpeechRecognizer& recognizer);
// The program's Parakeet capture, around the model's loaded transcriber (none without).
std::shared_ptr<OnDeviceDictationCapturing> parakeetCapture(ParakeetModelStatus& model);

// appleSpeech: a system-recogniser model with a resolved locale, else
// appleSpeechUnavailable; parakeet: a model holding a loaded transcriber, else
// modelNotLoaded("Parakeet"); cloud: notOnDevice. An engine without a builder cannot
// run here and fails the same way as its missing model.
[[nodiscard]] tl::expected<std::shared_ptr<OnDeviceDictationCapturing>, OnDeviceEngineError> make(DictationRoute route,
    const AppleSpeechModelStatus* appleSpeechModel, ParakeetModelStatus* parakeetModel, const Engines& engines);

} // namespace OnDeviceCaptureFactory
} // namespace quorvik
