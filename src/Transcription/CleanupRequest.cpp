/*
 * Builds a clean-up request from loosely filled fields and writes it as JSON. The constructor
 * settles what counts as absent, so toJson() mostly just skips empty optionals; the app id is the
 * exception and is filtered only when written.
 */
#include "Transcription/CleanupRequest.h"

#include "Backend/SendableAppID.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace quorvik {

CleanupRequest::CleanupRequest(Fields fields)
    : m_text(std::move(fields.text))
    , m_appBundleID(std::move(fields.appBundleID))
    , m_durationMs(fields.durationMs)
    , m_fillerWordsEnabled(fields.fillerWordsEnabled)
    , m_fillerWords(std::move(fields.fillerWords))
    , m_clientRecordingId(fields.clientRecordingId)
{
    // An empty list leaves m_vocabulary unset, so the "vocabulary" key is omitted instead of sent
    // as an empty array.
    if (!fields.vocabulary.isEmpty())
        m_vocabulary = std::move(fields.vocabulary);
    // An unknown tag is dropped without an error. The match is case-sensitive, so "Deepgram" is
    // not kept although "deepgram" is.
    if (fields.engine && knownEngines().contains(*fields.engine))
        m_engine = std::move(fields.engine);
}

CleanupRequest::CleanupRequest(QString text)
    : CleanupRequest(Fields { .text = std::move(text) })
{
}

const QSet<QString>& CleanupRequest::knownEngines()
{
    static const QSet<QString> engines { QStringLiteral("deepgram-live"), QStringLiteral("deepgram"),
        QStringLiteral("cloud"), QStringLiteral("apple-speech"), QStringLiteral("parakeet") };
    return engines;
}

QJsonObject CleanupRequest::toJson() const
{
    QJsonObject json;
    json.insert(QStringLiteral("text"), m_text);
    // appBundleID() still returns the unfiltered id; a refused one is only left out of the JSON.
    if (const auto appID = SendableAppID::filtered(m_appBundleID))
        json.insert(QStringLiteral("app_bundle_id"), *appID);
    if (m_durationMs)
        json.insert(QStringLiteral("duration_ms"), qint64(*m_durationMs));
    json.insert(QStringLiteral("filler_words_enabled"), m_fillerWordsEnabled);
    json.insert(QStringLiteral("filler_words"), QJsonArray::fromStringList(m_fillerWords));
    if (m_vocabulary)
        json.insert(QStringLiteral("vocabulary"), QJsonArray::fromStringList(*m_vocabulary));
    if (m_clientRecordingId)
        json.insert(QStringLiteral("clientRecordingId"), m_clientRecordingId->toString(QUuid::WithoutBraces).toUpper());
    if (m_engine)
        json.insert(QStringLiteral("engine"), *m_engine);
    return json;
}

QByteArray CleanupRequest::encoded() const
{
    return QJsonDocument(toJson()).toJson(QJsonDocument::Compact);
}

} // namespace quorvik
