// The dictionary table, the recording upload and its attach call.
#include "LocalBackend.h"

#include "SpooledBody.h"

#include "WebToken.h"

#include <QCryptographicHash>
#include <QDir>
#include <QJsonDocument>
#include <QMessageAuthenticationCode>
#include <QSaveFile>
#include <QUuid>

#include <sqlite3.h>

namespace quorvik::localbackend {

namespace {

// In UTF-16 units, for both `term` and `replacement`. A term is measured as sent, so spaces around
// it count although they are trimmed before storing.
constexpr qsizetype kMaxTermLength = 200;

LocalHttpResponse restError(int status, const char* code, const QString& message)
{
    return LocalBackend::failure(LocalBackend::Family::rest, status, QString::fromLatin1(code), message);
}

// The names that may enter SQL text. Column names cannot be bound as parameters, so filterOf() and
// the PATCH branch check against this list or take the name from it; a name added here becomes
// filterable and sortable.
const QStringList& columns()
{
    static const QStringList names { QStringLiteral("id"), QStringLiteral("user_id"), QStringLiteral("term"),
        QStringLiteral("replacement"), QStringLiteral("is_favorite"), QStringLiteral("source"),
        QStringLiteral("created_at") };
    return names;
}

// Reads the columns by position, in the order of the SELECT in vocabulary(): 0 is id, 6 is
// created_at. Changing either order means changing both.
QJsonObject rowJson(SQLiteStatement& s)
{
    // For the two columns that may be NULL: the client gets a JSON null, distinct from an empty
    // text.
    const auto optional = [&s](int column) {
        return s.columnIsNull(column) ? QJsonValue(QJsonValue::Null)
                                      : QJsonValue(s.columnText(column).value_or(QString()));
    };
    return QJsonObject { { QStringLiteral("id"), s.columnText(0).value_or(QString()) },
        { QStringLiteral("user_id"), s.columnText(1).value_or(QString()) },
        { QStringLiteral("term"), s.columnText(2).value_or(QString()) }, { QStringLiteral("replacement"), optional(3) },
        { QStringLiteral("is_favorite"), s.columnInt64(4) != 0 }, { QStringLiteral("source"), optional(5) },
        { QStringLiteral("created_at"), s.columnText(6).value_or(QString()) } };
}

// The row filters of a request ("column=eq.value"), as SQL over known columns only;
// every value is a bound parameter. The user's own rows only, always.
struct Filter {
    // The first placeholder belongs to the user's id, so that id has to be the first entry of
    // `parameters`. Every later condition adds its text and its value together to keep the two in
    // step.
    QString where = QStringLiteral("user_id = ?");
    QVariantList parameters;
    bool narrowed = false; // a filter beyond the user's own rows
    QString order = QStringLiteral("created_at ASC");
};

// Turns each query item into a condition, a sort order or a refusal; nothing unknown is ignored.
// On nullopt the response is in `refusal`, and the caller returns it as it is.
std::optional<Filter> filterOf(const LocalHttpRequest& request, const QString& userID, LocalHttpResponse* refusal)
{
    Filter filter;
    filter.parameters.append(userID);
    for (const auto& [rawKey, rawValue] : request.query.queryItems(QUrl::FullyDecoded)) {
        const QString& key = rawKey;
        const QString& value = rawValue;
        if (key == u"select") {
            if (value != u"*") {
                *refusal = restError(400, "PGRST100", QStringLiteral("Only select=* is offered here."));
                return std::nullopt;
            }
            continue;
        }
        if (key == u"order") {
            // Each item is a column with an optional direction: "term.desc,created_at" becomes
            // "term DESC, created_at ASC". A third part or an unknown column is refused, and so is
            // an empty value, because splitting it yields one empty name. If `order` is given
            // twice, the last one holds.
            QStringList terms;
            for (const QString& item : value.split(u',')) {
                const QStringList parts = item.split(u'.');
                const QString direction = parts.value(1, QStringLiteral("asc"));
                if (parts.size() > 2 || !columns().contains(parts[0])
                    || (direction != u"asc" && direction != u"desc")) {
                    *refusal = restError(400, "PGRST100", QStringLiteral("Malformed order."));
                    return std::nullopt;
                }
                terms.append(parts[0] + (direction == u"asc" ? QStringLiteral(" ASC") : QStringLiteral(" DESC")));
            }
            filter.order = terms.join(QStringLiteral(", "));
            continue;
        }
        // Must come before the key is joined into the SQL below; this is what limits that text to
        // the known names.
        if (!columns().contains(key)) {
            *refusal = restError(
                400, "42703", QStringLiteral("column vocabulary_terms.%1 does not exist").arg(key.left(64)));
            return std::nullopt;
        }
        if (!value.startsWith(u"eq.")) {
            *refusal = restError(400, "PGRST100", QStringLiteral("Only the eq operator is offered here."));
            return std::nullopt;
        }
        QVariant operand = value.mid(3);
        if (key == u"id" && QUuid::fromString(operand.toString()).isNull()) {
            *refusal = restError(400, "22P02", QStringLiteral("invalid input syntax for type uuid"));
            return std::nullopt;
        }
        // New rows get their id from QUuid::toString, which writes lower case, and the comparison
        // in SQL is by exact text, so the operand is lowered to match.
        if (key == u"id")
            operand = operand.toString().toLower();
        if (key == u"is_favorite") {
            const QString text = operand.toString();
            if (text != u"true" && text != u"false") {
                *refusal = restError(400, "22P02", QStringLiteral("invalid input syntax for type boolean"));
                return std::nullopt;
            }
            // The column holds 0 or 1, as written by vocabulary() and sqlValue(), so the words
            // true and false are turned into the same numbers.
            operand = qint64(text == u"true");
        }
        // Conditions are joined by AND to the user's own. Asking for another user's user_id
        // therefore matches no row, and giving one column two different values matches none
        // either.
        filter.where += QStringLiteral(" AND ") + key + QStringLiteral(" = ?");
        filter.parameters.append(operand);
        filter.narrowed = true;
    }
    return filter;
}

// The writable fields of a row in a request body, checked; `inserting` also takes
// the owner.
std::optional<QJsonObject> rowFields(
    const LocalHttpRequest& request, bool inserting, const QString& userID, LocalHttpResponse* refusal)
{
    QJsonParseError error {};
    const QJsonDocument document = QJsonDocument::fromJson(request.body, &error);
    if (request.mediaType() != "application/json" || error.error != QJsonParseError::NoError || !document.isObject()) {
        *refusal = restError(400, "PGRST102", QStringLiteral("The body must be one JSON object."));
        return std::nullopt;
    }
    const QJsonObject fields = document.object();
    // Every field must be known and have an allowed value, or the whole body is refused. `id` and
    // `created_at` are not writable and end in the last branch, like an unknown name.
    for (auto it = fields.begin(); it != fields.end(); ++it) {
        const QString& key = it.key();
        const QJsonValue& value = it.value();
        bool ok = false;
        // The owner can be named for a new row but not changed later: a PATCH that carries user_id
        // is refused even if the value is the user's own.
        if (key == u"user_id")
            ok = inserting && value.isString();
        else if (key == u"term")
            ok = value.isString() && !value.toString().trimmed().isEmpty() && value.toString().size() <= kMaxTermLength;
        else if (key == u"replacement")
            ok = value.isNull() || (value.isString() && value.toString().size() <= kMaxTermLength);
        else if (key == u"is_favorite")
            ok = value.isBool();
        else if (key == u"source")
            ok = value.isNull() || value.toString() == u"manual" || value.toString() == u"learned";
        else {
            *refusal = restError(400, "PGRST204",
                QStringLiteral("Could not find the '%1' column of 'vocabulary_terms'").arg(key.left(64)));
            return std::nullopt;
        }
        if (!ok) {
            *refusal = restError(400, "23514", QStringLiteral("The value of '%1' is not allowed.").arg(key));
            return std::nullopt;
        }
    }
    // The owner has to be in the body. A missing user_id reads as an empty text, which differs
    // from the user's id and is refused in the same way as someone else's.
    if (inserting && (fields.value(QStringLiteral("user_id")).toString() != userID)) {
        *refusal = restError(403, "42501", QStringLiteral("new row violates row-level security policy"));
        return std::nullopt;
    }
    // Only an insert needs a term; a PATCH may leave out any field, and an empty object passes as
    // well.
    if (inserting && !fields.contains(QStringLiteral("term"))) {
        *refusal
            = restError(400, "23502", QStringLiteral("null value in column \"term\" violates not-null constraint"));
        return std::nullopt;
    }
    return fields;
}

// Only null, booleans and texts arrive here, because rowFields() lets no other type through. A
// missing field becomes an empty QVariant like a null, and a boolean becomes 0 or 1.
QVariant sqlValue(const QJsonValue& value)
{
    if (value.isNull() || value.isUndefined())
        return QVariant();
    if (value.isBool())
        return qint64(value.toBool());
    return value.toString();
}

} // namespace

// One handler for all methods on the table. The token and the query are checked before the method
// is looked at, so a malformed filter is refused on a POST too, although an insert uses only its
// sort order.
LocalHttpResponse LocalBackend::vocabulary(const LocalHttpRequest& request)
{
    LocalHttpResponse refusal;
    const auto user = authenticate(request, Family::rest, &refusal);
    if (!user)
        return refusal;
    const auto filter = filterOf(request, user->id, &refusal);
    if (!filter)
        return refusal;
    // Without this preference, a change is answered by its status alone, with no rows in the body.
    const bool represent = request.header("Prefer").contains("return=representation");
    const QString selectRows = QStringLiteral("SELECT id, user_id, term, replacement, is_favorite, source, created_at "
                                              "FROM vocabulary_terms WHERE ");
    // `where` and the sort order are joined into the statement as text, so they must come from
    // filterOf() or from a literal in this method; values go in `parameters`.
    const auto rows = [&](const QString& where, const QVariantList& parameters) {
        QJsonArray found;
        m_store->run(selectRows + where + QStringLiteral(" ORDER BY ") + filter->order, parameters,
            [&](SQLiteStatement& s) { found.append(rowJson(s)); });
        return found;
    };
    const auto duplicate
        = [] { return restError(409, "23505", QStringLiteral("duplicate key value violates unique constraint")); };

    if (request.method == "GET")
        return LocalHttpResponse::json(200, rows(filter->where, filter->parameters));

    if (request.method == "POST") {
        const auto fields = rowFields(request, true, user->id, &refusal);
        if (!fields)
            return refusal;
        const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        // UTC in a fixed width with milliseconds and a constant offset. That makes the order of
        // the texts the order of time, which the default sort by created_at relies on.
        const QString created = now().toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz+00:00"));
        // The id, the owner and the creation time are set here and not taken from the body. The
        // term is stored trimmed; rowFields() has made sure that something is left of it.
        if (!m_store->run(QStringLiteral("INSERT INTO vocabulary_terms (id, user_id, term, replacement, is_favorite, "
                                         "source, created_at) VALUES (?, ?, ?, ?, ?, ?, ?)"),
                { id, user->id, fields->value(QStringLiteral("term")).toString().trimmed(),
                    sqlValue(fields->value(QStringLiteral("replacement"))),
                    qint64(fields->value(QStringLiteral("is_favorite")).toBool(false)),
                    sqlValue(fields->value(QStringLiteral("source"))), created }))
            return duplicate();
        if (!represent)
            return LocalHttpResponse::empty(201);
        return LocalHttpResponse::json(201, rows(QStringLiteral("id = ?"), { id }));
    }

    if (request.method == "PATCH" || request.method == "DELETE") {
        // Never the whole table by accident: a change names its rows.
        if (!filter->narrowed)
            return restError(400, "21000", QStringLiteral("UPDATE and DELETE require a filter."));
        // The ids are collected before anything changes. A PATCH may alter the very column it
        // filters on: with term=eq.a and a new term "b", the filter would no longer find the row
        // afterwards.
        QStringList ids;
        m_store->run(QStringLiteral("SELECT id FROM vocabulary_terms WHERE ") + filter->where, filter->parameters,
            [&](SQLiteStatement& s) { ids.append(s.columnText(0).value_or(QString())); });
        if (request.method == "DELETE") {
            // Read before the deletion, since the rows to be returned are gone after it.
            const QJsonArray before = rows(filter->where, filter->parameters);
            m_store->run(QStringLiteral("DELETE FROM vocabulary_terms WHERE ") + filter->where, filter->parameters);
            return represent ? LocalHttpResponse::json(200, before) : LocalHttpResponse::empty(204);
        }
        const auto fields = rowFields(request, false, user->id, &refusal);
        if (!fields)
            return refusal;
        // The column names are rowFields' known names, never the client's text.
        QStringList assignments;
        QVariantList values;
        for (auto it = fields->begin(); it != fields->end(); ++it) {
            // indexOf finds every key, because the names rowFields() accepts are all in columns().
            // A writable field that is added there has to be added to the list too.
            assignments.append(columns().value(columns().indexOf(it.key())) + QStringLiteral(" = ?"));
            values.append(sqlValue(it.key() == u"term" ? QJsonValue(it.value().toString().trimmed()) : it.value()));
        }
        QJsonArray changed;
        for (const QString& id : ids) {
            // An empty object gives no assignments. An UPDATE without any would be invalid SQL, so
            // it is skipped and the rows are returned unchanged.
            if (!assignments.isEmpty()
                && !m_store->run(QStringLiteral("UPDATE vocabulary_terms SET ") + assignments.join(QStringLiteral(", "))
                        + QStringLiteral(" WHERE id = ? AND user_id = ?"),
                    values + QVariantList { id, user->id }))
                return duplicate();
            // Read again by id after the update, so the client sees the stored values, such as a
            // trimmed term.
            for (const QJsonValue& row : rows(QStringLiteral("id = ?"), { id }))
                changed.append(row);
        }
        return represent ? LocalHttpResponse::json(200, changed) : LocalHttpResponse::empty(204);
    }
    return restError(405, "PGRST117", QStringLiteral("Unsupported HTTP method."));
}

// An HMAC-SHA256 over the key, a line break and the decimal expiry: for "u/A.m4a" and 1000 the
// input is "u/A.m4a", a line break, "1000". As both are covered, a signature fits neither another
// object nor a later expiry. uploadFields() and refuseUpload() must both use this method, with the
// same key text.
QString LocalBackend::uploadSignature(const QString& objectKey, qint64 expires) const
{
    const QByteArray input = objectKey.toUtf8() + '\n' + QByteArray::number(expires);
    return QString::fromLatin1(
        WebToken::base64Url(QMessageAuthenticationCode::hash(input, m_uploadKey, QCryptographicHash::Sha256)));
}

// nullopt means that the upload may go on; otherwise the value is the response to send.
std::optional<LocalHttpResponse> LocalBackend::refuseUpload(
    const LocalHttpRequest& request, const QString& objectKey) const
{
    // A signed address, as the program expects of an upload URL: no token goes with it.
    bool ok = false;
    const qint64 expires = request.queryValue(QStringLiteral("expires")).toLongLong(&ok);
    const QString given = request.queryValue(QStringLiteral("token"));
    // The address is good up to, but not including, the second it names. A missing or non-numeric
    // `expires` fails on `ok`. All cases get the same answer, so the client cannot tell an expired
    // address from a wrong one.
    if (!ok || given != uploadSignature(objectKey, expires) || expires <= now().toSecsSinceEpoch())
        return LocalHttpResponse::json(
            403, QJsonObject { { QStringLiteral("error"), QStringLiteral("The upload address is not valid.") } });
    return std::nullopt;
}

// The signature is checked first, then the form of the key, then the body. The owner is taken from
// the first part of the key, because no token comes with the request.
LocalHttpResponse LocalBackend::putRecording(const LocalHttpRequest& request, const QString& objectKey)
{
    if (const auto refused = refuseUpload(request, objectKey))
        return *refused;
    const QStringList parts = objectKey.split(u'/');
    // Exactly one slash is allowed, so the user's id is one folder and the rest is one file name.
    // The user is looked up again, as the signed address does not show that the account still
    // exists.
    if (parts.size() != 2 || !m_store->user(parts[0]) || !parts[1].endsWith(u".m4a"))
        return LocalHttpResponse::error(400, QStringLiteral("Unknown object."));
    if (!request.bodyFile || request.bodyFile->size() == 0)
        return LocalHttpResponse::error(400, QStringLiteral("The recording is empty."));
    const QString folder = QDir(m_options.dataFolder).filePath(QStringLiteral("recordings/") + parts[0]);
    QDir().mkpath(folder);
    // The spooled body is in the data folder too: it is renamed into place, whole or not at all.
    if (!request.bodyFile->moveTo(QDir(folder).filePath(parts[1])))
        return LocalHttpResponse::error(500, QStringLiteral("The recording was not saved."));
    // Written after the file is in place, so a failed move leaves no new row. On a repeated
    // upload, REPLACE drops a conflicting row whole, including a client_recording_id from an
    // earlier attach call, which then has to be made again.
    m_store->run(
        QStringLiteral("INSERT OR REPLACE INTO recordings (object_key, user_id, uploaded_at) VALUES (?, ?, ?)"),
        { objectKey, parts[0], now().toSecsSinceEpoch() });
    return LocalHttpResponse::empty(200);
}

// The step after putRecording(): it links an uploaded object to the client's own recording id.
// Without the row that the upload wrote, the answer is 404.
LocalHttpResponse LocalBackend::attachRecording(const LocalHttpRequest& request)
{
    LocalHttpResponse refusal;
    const auto user = authenticate(request, Family::rest, &refusal);
    if (!user)
        return refusal;
    QJsonParseError error {};
    const QJsonDocument document = QJsonDocument::fromJson(request.body, &error);
    if (request.mediaType() != "application/json" || error.error != QJsonParseError::NoError || !document.isObject())
        return restError(400, "PGRST102", QStringLiteral("The body must be one JSON object."));
    const QString id = document.object().value(QStringLiteral("p_client_recording_id")).toString();
    const QString key = document.object().value(QStringLiteral("p_audio_path")).toString();
    // A missing id, or one that is not a text, reads as empty and is refused here too.
    if (QUuid::fromString(id).isNull())
        return restError(400, "22P02", QStringLiteral("invalid input syntax for type uuid"));
    bool found = false;
    // Also the ownership check: another user's key gives the same 404 as an unknown one. The
    // UPDATE below names only the key, so it depends on this query having run first.
    m_store->run(QStringLiteral("SELECT 1 FROM recordings WHERE object_key = ? AND user_id = ?"), { key, user->id },
        [&](SQLiteStatement&) { found = true; });
    if (!found)
        return restError(404, "P0002", QStringLiteral("No uploaded recording at that path."));
    m_store->run(
        QStringLiteral("UPDATE recordings SET client_recording_id = ? WHERE object_key = ?"), { id.toUpper(), key });
    return LocalHttpResponse::empty(204);
}

} // namespace quorvik::localbackend
