#include "OnDevice/VoiceEngine.h"

#include <QHash>

namespace quorvik {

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
    for (const VoiceEngine engine : allCases) {
        if (rawValue(engine) == raw)
            return engine;
    }
    return std::nullopt;
}

bool VoiceEngines::isNew(VoiceEngine engine)
{
    return engine != VoiceEngine::cloud;
}

QJsonValue VoiceEngines::toJson(VoiceEngine engine)
{
    return rawValue(engine);
}

tl::expected<VoiceEngine, DecodingError> VoiceEngines::fromJson(const QJsonValue& value, const CodingPath& path)
{
    if (value.isNull() || value.isUndefined())
        return tl::unexpected(DecodingError::valueNotFound(QStringLiteral("String"), path));
    if (!value.isString())
        return tl::unexpected(DecodingError::typeMismatch(QStringLiteral("String"), path));
    const auto engine = fromRawValue(value.toString());
    if (!engine)
        return tl::unexpected(DecodingError::dataCorrupted(path));
    return *engine;
}

std::size_t qHash(VoiceEngine engine, std::size_t seed) noexcept
{
    return qHash(VoiceEngines::rawValue(engine), seed);
}

} // namespace quorvik
