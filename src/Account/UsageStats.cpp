/*
 * Decodes the usage function's JSON into UsageStats, stopping at the first error. The decoder
 * walks the top-level keys in a fixed order and hands each nested object to a small reader, which
 * builds its record from the shared number and string helpers. Two templates add the optional
 * layer for records and arrays, keeping "absent" apart from "malformed". A coding path is passed
 * down and extended at each level, so an error names the exact place in the answer.
 */
#include "Account/UsageStats.h"

#include "Utilities/StrictJsonDecoding.h"

#include <QJsonArray>

namespace quorvik {

namespace {

template <typename T> using Result = tl::expected<T, DecodingError>;
using StrictJson::appending;

// The key is looked up first because an empty result from optionalInt64() alone could not tell a
// missing key from a null one. Past that check, empty means null and is reported as valueNotFound.
Result<qint64> requiredInt(const QJsonObject& o, const QString& key, const CodingPath& path)
{
    if (!o.contains(key))
        return tl::unexpected(DecodingError::keyNotFound(key, path));
    auto v = StrictJson::optionalInt64(o, key, path);
    if (!v)
        return tl::unexpected(v.error());
    if (!*v)
        return tl::unexpected(DecodingError::valueNotFound(QStringLiteral("Int64"), appending(path, key)));
    return qint64(**v);
}

// Missing, null and wrong type give three different errors. A whole number such as 0 passes as
// well as 0.42, since JSON has one number type, but the string "0.42" is a type mismatch.
Result<double> requiredDouble(const QJsonObject& o, const QString& key, const CodingPath& path)
{
    const auto it = o.constFind(key);
    if (it == o.constEnd())
        return tl::unexpected(DecodingError::keyNotFound(key, path));
    if (it->isNull())
        return tl::unexpected(DecodingError::valueNotFound(QStringLiteral("Double"), appending(path, key)));
    if (!it->isDouble())
        return tl::unexpected(DecodingError::typeMismatch(QStringLiteral("Double"), appending(path, key)));
    return it->toDouble();
}

// Reads the named whole numbers into the fields, in order; the first failure wins.
Result<void> readInts(
    const QJsonObject& o, const CodingPath& path, std::initializer_list<std::pair<const char*, qint64*>> fields)
{
    // Fields ahead of a failing one have already been written by then. The readers return the
    // error and discard their half-filled record, so no caller sees it.
    for (const auto& [key, field] : fields) {
        auto v = requiredInt(o, QString::fromLatin1(key), path);
        if (!v)
            return tl::unexpected(v.error());
        *field = *v;
    }
    return {};
}

// The path passed in must already point at this object, since the helpers append only the field's
// own key.
Result<UsagePeriod> period(const QJsonObject& o, const CodingPath& path)
{
    UsagePeriod p;
    if (auto r = readInts(
            o, path, { { "transcriptions", &p.transcriptions }, { "words", &p.words }, { "seconds", &p.seconds } });
        !r)
        return tl::unexpected(r.error());
    auto cost = requiredDouble(o, QStringLiteral("estimated_cost_usd"), path);
    if (!cost)
        return tl::unexpected(cost.error());
    p.estimatedCostUsd = *cost;
    return p;
}

Result<UsagePeriod> requiredPeriod(const QJsonObject& o, const QString& key, const CodingPath& path)
{
    auto inner = StrictJson::requiredObject(o, key, path);
    if (!inner)
        return tl::unexpected(inner.error());
    // Extending the path here makes a bad count inside "month" report as month, words rather than
    // just words.
    return period(*inner, appending(path, key));
}

Result<UsagePeriods> readPeriods(const QJsonObject& o, const CodingPath& path)
{
    UsagePeriods p;
    // Once "periods" is present, all three windows are required: an object with only d7 and d30
    // fails the whole answer.
    for (const auto& [key, field] :
        { std::pair { "d7", &p.d7 }, std::pair { "d30", &p.d30 }, std::pair { "d90", &p.d90 } }) {
        auto v = requiredPeriod(o, QString::fromLatin1(key), path);
        if (!v)
            return tl::unexpected(v.error());
        *field = *v;
    }
    return p;
}

Result<UsageDay> readDay(const QJsonObject& o, const CodingPath& path)
{
    UsageDay d;
    auto date = StrictJson::requiredString(o, QStringLiteral("date"), path);
    if (!date)
        return tl::unexpected(date.error());
    // The date stays as text; its format is not checked here.
    d.date = *date;
    if (auto r = readInts(
            o, path, { { "transcriptions", &d.transcriptions }, { "words", &d.words }, { "seconds", &d.seconds } });
        !r)
        return tl::unexpected(r.error());
    return d;
}

Result<UsageHour> readHour(const QJsonObject& o, const CodingPath& path)
{
    UsageHour h;
    if (auto r = readInts(o, path,
            { { "hour", &h.hour }, { "transcriptions", &h.transcriptions }, { "words", &h.words },
                { "seconds", &h.seconds } });
        !r)
        return tl::unexpected(r.error());
    return h;
}

Result<UsageApp> readApp(const QJsonObject& o, const CodingPath& path)
{
    UsageApp a;
    auto id = StrictJson::optionalString(o, QStringLiteral("app_bundle_id"), path);
    if (!id)
        return tl::unexpected(id.error());
    // An entry without an identifier is kept with its totals, not skipped.
    a.appBundleID = *id;
    if (auto r = readInts(
            o, path, { { "transcriptions", &a.transcriptions }, { "words", &a.words }, { "seconds", &a.seconds } });
        !r)
        return tl::unexpected(r.error());
    return a;
}

Result<UsagePlan> readPlan(const QJsonObject& o, const CodingPath& path)
{
    UsagePlan p;
    auto tier = StrictJson::requiredString(o, QStringLiteral("tier"), path);
    if (!tier)
        return tl::unexpected(tier.error());
    p.tier = *tier;
    auto limit = StrictJson::optionalInt64(o, QStringLiteral("word_limit"), path);
    if (!limit)
        return tl::unexpected(limit.error());
    // No limit leaves the field empty, which is different from a limit of 0.
    if (*limit)
        p.wordLimit = qint64(**limit);
    auto used = requiredInt(o, QStringLiteral("words_used"), path);
    if (!used)
        return tl::unexpected(used.error());
    p.wordsUsed = *used;
    auto resets = StrictJson::optionalString(o, QStringLiteral("resets_at"), path);
    if (!resets)
        return tl::unexpected(resets.error());
    // Stored unparsed, so an unreadable time does not fail the decode; resetDate() simply gives
    // nothing for it.
    p.resetsAt = *resets;
    return p;
}

// The result has two layers: the outer one carries an error, the inner one says whether the array
// was there. The element reader is called once per object, with the path of that element.
template <typename T, typename F>
Result<std::optional<QList<T>>> optionalArray(
    const QJsonObject& o, const QString& key, const CodingPath& path, F element)
{
    // value() gives Undefined for a missing key, so one test covers both missing and null.
    const QJsonValue value = o.value(key);
    if (value.isUndefined() || value.isNull())
        return std::optional<QList<T>> {};
    if (!value.isArray())
        return tl::unexpected(DecodingError::typeMismatch(QStringLiteral("Array"), appending(path, key)));
    const QJsonArray array = value.toArray();
    QList<T> out;
    out.reserve(array.size());
    for (qsizetype i = 0; i < array.size(); ++i) {
        // The index becomes part of the path: a bad count in the third day is reported at daily,
        // 2, words. One bad element fails the array instead of being left out.
        CodingPath at = appending(path, key);
        at.append(int(i));
        auto object = StrictJson::asObject(array.at(i), at);
        if (!object)
            return tl::unexpected(object.error());
        auto item = element(*object, at);
        if (!item)
            return tl::unexpected(item.error());
        out.append(std::move(*item));
    }
    return std::optional<QList<T>>(std::move(out));
}

// Works like optionalArray() for a single object: a missing or null key gives an empty optional,
// and a present object must satisfy its reader in full.
template <typename T, typename F>
Result<std::optional<T>> optionalRecord(const QJsonObject& o, const QString& key, const CodingPath& path, F read)
{
    auto inner = StrictJson::optionalObject(o, key, path);
    if (!inner)
        return tl::unexpected(inner.error());
    if (!*inner)
        return std::optional<T> {};
    auto value = read(**inner, appending(path, key));
    if (!value)
        return tl::unexpected(value.error());
    return std::optional<T>(std::move(*value));
}

} // namespace

tl::expected<UsageStats, DecodingError> UsageStats::decode(const QByteArray& json)
{
    const auto root = StrictJson::parseObject(json);
    if (!root)
        return tl::unexpected(root.error());
    const QJsonObject& o = *root;
    // The empty path stands for the root of the answer.
    const CodingPath path;
    UsageStats s;

    // When several keys are bad, the order of these reads decides which error is reported.
    auto month = requiredPeriod(o, QStringLiteral("month"), path);
    if (!month)
        return tl::unexpected(month.error());
    s.month = *month;
    auto allTime = requiredPeriod(o, QStringLiteral("all_time"), path);
    if (!allTime)
        return tl::unexpected(allTime.error());
    s.allTime = *allTime;

    auto p = optionalRecord<UsagePeriods>(o, QStringLiteral("periods"), path, readPeriods);
    if (!p)
        return tl::unexpected(p.error());
    s.periods = *p;
    auto daily = optionalArray<UsageDay>(o, QStringLiteral("daily"), path, readDay);
    if (!daily)
        return tl::unexpected(daily.error());
    s.daily = *daily;
    auto hourly = optionalArray<UsageHour>(o, QStringLiteral("hourly"), path, readHour);
    if (!hourly)
        return tl::unexpected(hourly.error());
    s.hourly = *hourly;
    auto byApp = optionalArray<UsageApp>(o, QStringLiteral("by_app"), path, readApp);
    if (!byApp)
        return tl::unexpected(byApp.error());
    s.byApp = *byApp;
    // Taken as reported and not compared with the number of daily entries.
    auto days = StrictJson::optionalInt64(o, QStringLiteral("days"), path);
    if (!days)
        return tl::unexpected(days.error());
    if (*days)
        s.days = qint64(**days);
    // Optional does not mean lenient: a plan that is present but malformed discards everything
    // decoded above, because only the error is returned.
    auto planBlock = optionalRecord<UsagePlan>(o, QStringLiteral("plan"), path, readPlan);
    if (!planBlock)
        return tl::unexpected(planBlock.error());
    s.plan = *planBlock;
    return s;
}

} // namespace quorvik
