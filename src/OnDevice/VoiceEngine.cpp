/*
 * Describes each voice engine through switches over the enumeration: its stored name, the texts
 * and ratings for the screens, and its JSON form. The raw value ties the rest together: parsing
 * compares against it, JSON carries it and hashing runs over it, so they cannot disagree about an
 * engine. Nothing here keeps state. Of the texts, only the subtitle and the summary depend on the
 * deployment, and only for the cloud.
 */
#include "OnDevice/VoiceEngine.h"

#include <QHash>

namespace quorvik {

// These strings outlive the process in settings and JSON, so changing one makes fromRawValue find
// no engine for a choice stored earlier. Display names can change freely, as parsing does not read
// them.
QString VoiceEngines::rawValue(VoiceEngine engine)
{
    switch (engine) {
    case VoiceEngine::cloud:
        return QStringLiteral("cloud");
    case VoiceEngine::appleSpeech:
        return QStringLiteral("appleSpeech");
    case VoiceEngine::parakeet:
        return QStringLiteral("parakeet");
    }
    return {};
}

std::optional<VoiceEngine> VoiceEngines::fromRawValue(const QString& raw)
{
    // Searches allCases through rawValue instead of keeping a second table; an engine left out of
    // that array could be written but not read back.
    for (const VoiceEngine engine : allCases) {
        if (rawValue(engine) == raw)
            return engine;
    }
    return std::nullopt;
}

bool VoiceEngines::isNew(VoiceEngine engine)
{
    // Defined by exclusion, so an engine added to the enumeration counts as new without a change
    // here.
    return engine != VoiceEngine::cloud;
}

// --- presentation ---

QString VoiceEngines::displayName(VoiceEngine engine)
{
    switch (engine) {
    case VoiceEngine::cloud:
        return QStringLiteral("Quorvik Cloud");
    case VoiceEngine::appleSpeech:
        return QStringLiteral("PocketSphinx");
    case VoiceEngine::parakeet:
        return QStringLiteral("Blazing Fast \u2013 English");
    }
    return {};
}

QString VoiceEngines::subtitle(VoiceEngine engine, BackendDeployment deployment)
{
    switch (engine) {
    case VoiceEngine::cloud:
        // Only the local deployment is singled out; a different value gets the hosted text. The
        // on-device engines ignore the deployment, as their audio takes the same path under each.
        if (deployment == BackendDeployment::local)
            return QStringLiteral("Local backend \u00b7 PocketSphinx on this computer");
        return QStringLiteral("Deepgram Nova-3 \u00b7 OpenAI fallback");
    case VoiceEngine::appleSpeech:
        return QStringLiteral("On-device \u00b7 Debian's US English model");
    case VoiceEngine::parakeet:
        return QStringLiteral("Parakeet TDT v2 (English Only)");
    }
    return {};
}

QString VoiceEngines::summary(VoiceEngine engine, BackendDeployment deployment)
{
    switch (engine) {
    case VoiceEngine::cloud:
        // Must stay in step with the same test in subtitle, or a row and its description would
        // disagree about where the audio goes.
        if (deployment == BackendDeployment::local)
            return QStringLiteral("Sends your recording to the local backend on this computer, where PocketSphinx "
                                  "transcribes it (English only). Nothing is sent to a server and no copy is kept "
                                  "anywhere else.");
        return QStringLiteral("Streams your voice to Deepgram Nova-3 while you speak, with OpenAI as a fallback. The "
                              "most accurate option, and it learns the words in your Dictionary.");
    case VoiceEngine::appleSpeech:
        return QStringLiteral("PocketSphinx, an on-device speech model. Transcription happens entirely on this "
                              "computer, so your audio never leaves it to be transcribed. AI cleanup still runs "
                              "before anything is pasted.");
    case VoiceEngine::parakeet:
        return QStringLiteral("NVIDIA's Parakeet TDT v2, running on this computer's processor \u2014 the fastest "
                              "engine, English only. A one-time ~465 MB download; your audio is transcribed "
                              "entirely on this computer. AI cleanup still runs before anything is pasted.");
    }
    return {};
}

QString VoiceEngines::kindLabel(VoiceEngine engine)
{
    switch (engine) {
    case VoiceEngine::cloud:
        return QStringLiteral("Cloud");
    case VoiceEngine::appleSpeech:
        return QStringLiteral("Built-in");
    case VoiceEngine::parakeet:
        return QStringLiteral("On-device");
    }
    return {};
}

QStringList VoiceEngines::languages(VoiceEngine)
{
    // The parameter is unnamed because the answer is the same for each engine.
    return { QStringLiteral("English") };
}

int VoiceEngines::speedRating(VoiceEngine engine)
{
    // The figures matter relative to each other: Parakeet at 95 leads the cloud at 90, in line
    // with its summary calling it the fastest engine.
    switch (engine) {
    case VoiceEngine::cloud:
        return 90;
    case VoiceEngine::appleSpeech:
        return 70; // decoded on the processor as you speak, slower than the Parakeet model
    case VoiceEngine::parakeet:
        return 95;
    }
    return 0;
}

int VoiceEngines::accuracyRating(VoiceEngine engine)
{
    // The order differs from that of speed: the cloud leads with 98 and Parakeet follows with 85,
    // which matches the cloud's summary calling it the most accurate option.
    switch (engine) {
    case VoiceEngine::cloud:
        return 98;
    case VoiceEngine::appleSpeech:
        return 55; // a general US English model: ordinary dictation comes out with many misheard words
    case VoiceEngine::parakeet:
        return 85;
    }
    return 0;
}

std::optional<QString> VoiceEngines::attribution(VoiceEngine engine)
{
    // An absent value, not an empty string, says that there is no credit line to show.
    if (engine == VoiceEngine::parakeet)
        return QStringLiteral("NVIDIA Parakeet TDT 0.6B v2 \u00b7 CC BY 4.0");
    return std::nullopt;
}

bool VoiceEngines::isOnDevice(VoiceEngine engine)
{
    // The same test as isNew but a separate question: an engine may stop being new and still run
    // on this computer, so neither should be written in terms of the other.
    return engine != VoiceEngine::cloud;
}

QJsonValue VoiceEngines::toJson(VoiceEngine engine)
{
    return rawValue(engine);
}

tl::expected<VoiceEngine, DecodingError> VoiceEngines::fromJson(const QJsonValue& value, const CodingPath& path)
{
    // Tested before the string check, since null is not a string either and would otherwise be
    // reported as a type mismatch. Undefined is what QJsonObject returns for an absent key, so a
    // missing entry is treated like null.
    if (value.isNull() || value.isUndefined())
        return tl::unexpected(DecodingError::valueNotFound(QStringLiteral("String"), path));
    if (!value.isString())
        return tl::unexpected(DecodingError::typeMismatch(QStringLiteral("String"), path));
    // The match is exact: "parakeet" decodes, while "Parakeet" is a string that names no engine
    // and is reported as corrupted data. The number 2 has already failed above as a type mismatch.
    const auto engine = fromRawValue(value.toString());
    if (!engine)
        return tl::unexpected(DecodingError::dataCorrupted(path));
    return *engine;
}

std::size_t qHash(VoiceEngine engine, std::size_t seed) noexcept
{
    // The QString argument selects Qt's own overload, so this does not call itself; the seed is
    // passed on so that a hash table's seeding still takes effect.
    return qHash(VoiceEngines::rawValue(engine), seed);
}

} // namespace quorvik
