#pragma once

#include "Utilities/StrictJsonDecoding.h"

#include <QByteArray>
#include <QJsonObject>

#include <optional>
#include <utility>

namespace quorvik {

// Reads one record from a JSON body, key by key, keeping the first failure: a body that
// is not one JSON object fails at once; after a failure every later read is skipped, so
// the record's error names the first key (in the decoder's order) that was wrong.
//
//     StrictJsonReader json(body);
//     json.take(r.text, StrictJson::requiredString(json.object(), QStringLiteral("text"), {}));
//     ...
//     return json.result(std::move(r));
class StrictJsonReader {
public:
    explicit StrictJsonReader(const QByteArray& body)
    {
        auto parsed = StrictJson::parseObject(body);
        if (parsed)
            m_object = std::move(*parsed);
        else
            m_failure = parsed.error();
    }

    // The body's object (empty when it was none).
    const QJsonObject& object() const { return m_object; }

    // Stores a read's value in `field`, or makes its error the record's; nothing once a
    // read has failed.
    template <typename Field, typename T> void take(Field& field, StrictJson::Result<T> read)
    {
        if (m_failure)
            return;
        if (read)
            field = std::move(*read);
        else
            m_failure = read.error();
    }
    // A rule of the record's own failed (a value out of its range, say), unless an
    // earlier read did.
    void fail(DecodingError error)
    {
        if (!m_failure)
            m_failure = std::move(error);
    }
    bool failed() const { return m_failure.has_value(); }
    const std::optional<DecodingError>& failure() const { return m_failure; }

    // The record read, or the first failure.
    template <typename Record> tl::expected<Record, DecodingError> result(Record record) const
    {
        if (m_failure)
            return tl::unexpected(*m_failure);
        return record;
    }

private:
    QJsonObject m_object;
    std::optional<DecodingError> m_failure;
};

} // namespace quorvik
