#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <cstdint>
#include <optional>

namespace quorvik {

// One clean-up of a raw transcript: what a CleanupFormatting service is asked to do,
// and its JSON form. Built only through its constructors, which store an empty
// vocabulary as none and keep an engine tag only when it is one of knownEngines.
class CleanupRequest {
public:
    // What is asked for, named field by field where it is built.
    struct Fields {
        QString text {};
        std::optional<QString> appBundleID {};
        std::optional<std::int64_t> durationMs {};
        bool fillerWordsEnabled = false;
        QStringList fillerWords {};
        QStringList vocabulary {};
        std::optional<QUuid> clientRecordingId {};
        std::optional<QString> engine {};
    };

    explicit CleanupRequest(Fields fields);
    // Just a text, nothing else asked for.
    explicit CleanupRequest(QString text);

    // The five speech-engine tags the backend knows, compared exactly.
    static const QSet<QString>& knownEngines();

    const QString& text() const { return m_text; }
    const std::optional<QString>& appBundleID() const { return m_appBundleID; }
    const std::optional<std::int64_t>& durationMs() const { return m_durationMs; }
    bool fillerWordsEnabled() const { return m_fillerWordsEnabled; }
    const QStringList& fillerWords() const { return m_fillerWords; }
    const std::optional<QStringList>& vocabulary() const { return m_vocabulary; }
    const std::optional<QUuid>& clientRecordingId() const { return m_clientRecordingId; }
    const std::optional<QString>& engine() const { return m_engine; }

    // The request as the backend reads it: "text", "filler_words_enabled" and
    // "filler_words" always; "app_bundle_id" (only an id SendableAppID allows),
    // "duration_ms", "vocabulary", "clientRecordingId" (upper case) and "engine" when
    // present.
    QJsonObject toJson() const;
    QByteArray encoded() const;

    bool operator==(const CleanupRequest&) const = default;

private:
    QString m_text;
    std::optional<QString> m_appBundleID;
    std::optional<std::int64_t> m_durationMs;
    bool m_fillerWordsEnabled = false;
    QStringList m_fillerWords;
    std::optional<QStringList> m_vocabulary;
    std::optional<QUuid> m_clientRecordingId;
    std::optional<QString> m_engine;
};

} // namespace quorvik
