#pragma once

// Our own declarations of the few parts of sherpa-onnx's C API (version 1.12.40) that
// the Parakeet adapter uses: the offline recogniser with a NeMo transducer model, its
// streams and results, and the version string. The library is opened at run time, so
// only the shapes are declared here; the layouts must match that version exactly, which
// is why the adapter uses the library only when it reports that version.

#include <cstdint>

namespace quorvik::sherpa {

extern "C" {

struct FeatureConfig {
    std::int32_t sampleRate;
    std::int32_t featureDim;
};

struct HomophoneReplacerConfig {
    const char* unusedDictDir;
    const char* lexicon;
    const char* ruleFsts;
};

// The model blocks of the recogniser's configuration, in the library's order. Only the
// transducer, the tokens, the thread count, the provider and the model type are set;
// everything else stays zero, which the library reads as "not used".
struct TransducerModel {
    const char* encoder;
    const char* decoder;
    const char* joiner;
};
struct OnePath {
    const char* model;
};
struct WhisperModel {
    const char* encoder;
    const char* decoder;
    const char* language;
    const char* task;
    std::int32_t tailPaddings;
    std::int32_t tokenTimestamps;
    std::int32_t segmentTimestamps;
};
struct SenseVoiceModel {
    const char* model;
    const char* language;
    std::int32_t useItn;
};
struct MoonshineModel {
    const char* paths[5];
};
struct FireRedAsrModel {
    const char* encoder;
    const char* decoder;
};
struct CanaryModel {
    const char* paths[4];
    std::int32_t usePnc;
};
struct FunAsrNanoModel {
    const char* paths[6];
    std::int32_t maxNewTokens;
    float temperature;
    float topP;
    std::int32_t seed;
    const char* language;
    std::int32_t itn;
    const char* hotwords;
};
struct Qwen3AsrModel {
    const char* paths[4];
    std::int32_t maxTotalLength;
    std::int32_t maxNewTokens;
    float temperature;
    float topP;
    std::int32_t seed;
    const char* hotwords;
};
struct CohereTranscribeModel {
    const char* paths[3];
    std::int32_t usePunct;
    std::int32_t useItn;
};

struct OfflineModelConfig {
    TransducerModel transducer;
    OnePath paraformer;
    OnePath nemoCtc;
    WhisperModel whisper;
    OnePath tdnn;
    const char* tokens;
    std::int32_t numThreads;
    std::int32_t debug;
    const char* provider;
    const char* modelType;
    const char* modelingUnit;
    const char* bpeVocab;
    const char* telespeechCtc;
    SenseVoiceModel senseVoice;
    MoonshineModel moonshine;
    FireRedAsrModel fireRedAsr;
    OnePath dolphin;
    OnePath zipformerCtc;
    CanaryModel canary;
    OnePath wenetCtc;
    OnePath omnilingual;
    OnePath medAsr;
    FunAsrNanoModel funAsrNano;
    OnePath fireRedAsrCtc;
    Qwen3AsrModel qwen3Asr;
    CohereTranscribeModel cohereTranscribe;
};

struct OfflineLMConfig {
    const char* model;
    float scale;
};

struct OfflineRecognizerConfig {
    FeatureConfig feature;
    OfflineModelConfig model;
    OfflineLMConfig lm;
    const char* decodingMethod;
    std::int32_t maxActivePaths;
    const char* hotwordsFile;
    float hotwordsScore;
    const char* ruleFsts;
    const char* ruleFars;
    float blankPenalty;
    HomophoneReplacerConfig homophones;
};

// Only the first field is read; the rest belongs to the library.
struct OfflineRecognizerResult {
    const char* text;
};

struct OfflineRecognizer;
struct OfflineStream;

using GetVersionStr = const char* (*)();
using CreateOfflineRecognizer = const OfflineRecognizer* (*)(const OfflineRecognizerConfig*);
using DestroyOfflineRecognizer = void (*)(const OfflineRecognizer*);
using CreateOfflineStream = const OfflineStream* (*)(const OfflineRecognizer*);
using DestroyOfflineStream = void (*)(const OfflineStream*);
using AcceptWaveformOffline
    = void (*)(const OfflineStream*, std::int32_t sampleRate, const float* samples, std::int32_t count);
using DecodeOfflineStream = void (*)(const OfflineRecognizer*, const OfflineStream*);
using GetOfflineStreamResult = const OfflineRecognizerResult* (*)(const OfflineStream*);
using DestroyOfflineRecognizerResult = void (*)(const OfflineRecognizerResult*);

} // extern "C"

// The sizes of that version on x86-64, so that a slip in the declarations shows at build.
static_assert(sizeof(OfflineModelConfig) == 504);
static_assert(sizeof(OfflineRecognizerConfig) == 608);

} // namespace quorvik::sherpa
