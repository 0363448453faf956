/*
 * Turns a chosen route into a capture object, or into the error that makes
 * StreamingDictationRecorder fall back to the cloud. make checks the model first and then calls
 * the matching builder from Engines; the recorder fills in parakeetCapture when it was given no
 * Parakeet builder. The capture comes back unstarted, and the caller starts it.
 */
#include "Dictation/OnDeviceCaptureFactory.h"

#include "OnDevice/Parakeet/ParakeetDictationCapture.h"
#include "OnDevice/SystemRecognizer/AppleSpeechDictationCapture.h"

namespace quorvik {

std::function<std::shared_ptr<OnDeviceDictationCapturing>(const QString& locale)>
OnDeviceCaptureFactory::appleSpeechEngine(SpeechRecognizer& recognizer)
{
    return [&recognizer](const QString& locale) -> std::shared_ptr<OnDeviceDictationCapturing> {
        return std::make_shared<AppleSpeechDictationCapture>(locale, recognizer);
    };
}

std::shared_ptr<OnDeviceDictationCapturing> OnDeviceCaptureFactory::parakeetCapture(ParakeetModelStatus& model)
{
    // A null returned from here reaches make as a missing capture and becomes modelNotLoaded.
    auto transcriber = model.loadedTranscriber();
    if (!transcriber)
        return nullptr;
    return std::make_shared<ParakeetDictationCapture>(std::move(transcriber));
}

tl::expected<std::shared_ptr<OnDeviceDictationCapturing>, OnDeviceEngineError> OnDeviceCaptureFactory::make(
    DictationRoute route, const AppleSpeechModelStatus* appleSpeechModel, ParakeetModelStatus* parakeetModel,
    const Engines& engines)
{
    switch (route) {
    case DictationRoute::appleSpeech: {
        // A missing model and a model without a locale both end as an empty optional, so one test
        // covers the two.
        const auto locale = appleSpeechModel ? appleSpeechModel->locale() : std::nullopt;
        if (!locale || !engines.appleSpeech)
            return tl::unexpected(OnDeviceEngineError::appleSpeechUnavailable());
        auto capture = engines.appleSpeech(*locale);
        if (!capture)
            return tl::unexpected(OnDeviceEngineError::appleSpeechUnavailable());
        return capture;
    }
    case DictationRoute::parakeet: {
        // The null test comes first because the builder takes the model by reference.
        if (!parakeetModel || !parakeetModel->hasTranscriber() || !engines.parakeet)
            return tl::unexpected(OnDeviceEngineError::modelNotLoaded(QStringLiteral("Parakeet")));
        auto capture = engines.parakeet(*parakeetModel);
        if (!capture)
            return tl::unexpected(OnDeviceEngineError::modelNotLoaded(QStringLiteral("Parakeet")));
        return capture;
    }
    case DictationRoute::cloud:
        break;
    }
    return tl::unexpected(OnDeviceEngineError::notOnDevice());
}

} // namespace quorvik
