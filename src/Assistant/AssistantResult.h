#pragma once

#include "Utilities/JsonDecoding.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QUrl>

#include <tl/expected.hpp>

#include <variant>

namespace quorvik {

// One titled source link of an Ask answer.
struct AssistantSource {
    QString title;
    QUrl url;

    bool operator==(const AssistantSource&) const = default;

    // {"title": ..., "url": the absolute URL text}, the form used on the wire and in the
    // Ask history's stored sources.
    QJsonObject toJson() const;
    // Both keys must be strings and "url" must parse as a URL; the title is trimmed of
    // whitespace and newlines at both ends; other keys are ignored.
    [[nodiscard]] static tl::expected<AssistantSource, DecodingError> fromJson(
        const QJsonValue& value, const CodingPath& path = {});

    // A list as a JSON array (compact), and back; one bad element fails the whole list.
    static QByteArray encodeList(const QList<AssistantSource>& sources);
    [[nodiscard]] static tl::expected<QList<AssistantSource>, DecodingError> decodeList(const QByteArray& json);
    [[nodiscard]] static tl::expected<QList<AssistantSource>, DecodingError> decodeList(
        const QJsonValue& value, const CodingPath& path = {});
};

// The outcome of one Ask: an answer with its sources, or an action with its URL.
class AssistantResult {
public:
    struct Answer {
        QString text;
        QList<AssistantSource> sources;
        bool operator==(const Answer&) const = default;
    };
    struct Action {
        QString text;
        QUrl url;
        bool operator==(const Action&) const = default;
    };

    static AssistantResult answer(QString text, QList<AssistantSource> sources = {})
    {
        return AssistantResult(Answer { std::move(text), std::move(sources) });
    }
    static AssistantResult action(QString text, QUrl url)
    {
        return AssistantResult(Action { std::move(text), std::move(url) });
    }

    bool isAnswer() const { return std::holds_alternative<Answer>(m_value); }
    bool isAction() const { return std::holds_alternative<Action>(m_value); }
    // The payload of the case it is, or null.
    const Answer* asAnswer() const { return std::get_if<Answer>(&m_value); }
    const Action* asAction() const { return std::get_if<Action>(&m_value); }
    // The text of either case.
    const QString& text() const;

    const std::variant<Answer, Action>& value() const { return m_value; }

    bool operator==(const AssistantResult&) const = default;

private:
    explicit AssistantResult(std::variant<Answer, Action> value)
        : m_value(std::move(value))
    {
    }
    std::variant<Answer, Action> m_value;
};

} // namespace quorvik
