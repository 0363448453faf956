// The functions: transcription, clean-up, the assistant's refusal, reports, usage.
#include "LocalBackend.h"

#include "MultipartForm.h"
#include "SpooledBody.h"
#include "TranscriptVerdict.h"
#include "WavSamples.h"
#include "WebToken.h"

#include "Audio/AudioFileReader.h"
#include "Utilities/PrivateTemporaryFiles.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QPointer>
#include <QThreadPool>
#include <QTimeZone>
#include <QUuid>

#include <cmath>
#include <unistd.h>

namespace quorvik::localbackend {

namespace {

// Counted in QString's UTF-16 units, not in bytes or visible characters. cleanup() refuses only
// what is larger, so a text of exactly 100,000 units still passes.
constexpr qsizetype kMaxCleanupText = 100'000;

LocalHttpResponse functionError(int status, const char* code, const QString& message)
{
    return LocalBackend::failure(LocalBackend::Family::functions, status, QString::fromLatin1(code), message);
}

// A JSON array of texts, as the form fields and the clean-up request carry them.
std::optional<QStringList> textList(const QJsonValue& value)
{
    // An absent value and a JSON null both count as an empty list, so a caller may leave the field
    // out. nullopt is kept for a value of the wrong type, which the callers answer with a 400.
    if (value.isUndefined() || value.isNull())
        return QStringList();
    if (!value.isArray())
        return std::nullopt;
    QStringList out;
    for (const QJsonValue& item : value.toArray()) {
        // One item that is not a text rejects the whole list; nothing is dropped silently.
        if (!item.isString())
            return std::nullopt;
        out.append(item.toString());
    }
    return out;
}

// The form counterpart of textList: the field's bytes are parsed as a JSON document first. A
// missing field is an empty list, but a field that is present and empty, or that holds the word
// null, is an error here, since neither parses to an array.
std::optional<QStringList> textListField(const MultipartForm& form, const QByteArray& name)
{
    const auto field = form.field(name);
    if (!field)
        return QStringList();
    QJsonParseError error {};
    const QJsonDocument document = QJsonDocument::fromJson(*field, &error);
    if (error.error != QJsonParseError::NoError || !document.isArray())
        return std::nullopt;
    return textList(document.array());
}

// A wrong media type, broken JSON and a top-level value that is not an object all come back as
// nullopt, so the callers have one refusal for the three cases.
std::optional<QJsonObject> jsonObjectBody(const LocalHttpRequest& request)
{
    if (request.mediaType() != "application/json")
        return std::nullopt;
    QJsonParseError error {};
    const QJsonDocument document = QJsonDocument::fromJson(request.body, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return document.object();
}

// An MPEG-4 recording decoded by the program's own reader (it opens only local
// files, only that container), through a private temporary file.
tl::expected<std::vector<qint16>, QString> decodeMP4(const QByteArray& bytes)
{
    // A fresh UUID in the name keeps recordings that are decoded at the same time on different
    // worker threads from meeting in one file.
    const auto path = PrivateTemporaryFiles::pathFor(
        QStringLiteral("local-backend-") + QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral(".m4a"));
    if (!path)
        return tl::unexpected(path.error());
    const auto fd = PrivateTemporaryFiles::createExclusive(*path);
    if (!fd)
        return tl::unexpected(fd.error());
    // write() may take fewer bytes than it was offered, so the loop goes on from where the last
    // call stopped. On an error or a zero return it ends early, and `written` then falls short of
    // the size, which the next step checks.
    qsizetype written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(*fd, bytes.constData() + written, size_t(bytes.size() - written));
        if (n <= 0)
            break;
        written += n;
    }
    ::close(*fd);
    // The reader sees the file only when every byte reached it; a short file could otherwise be
    // taken for a shorter recording.
    auto read = written == bytes.size() ? AudioFileReader::readAll(*path, AudioFileReader::Containers::mp4)
                                        : tl::unexpected(QStringLiteral("could not write the recording"));
    // Removed before the result is looked at, so that the failure returns below leave no recording
    // behind. By now the reader has delivered the samples in memory.
    PrivateTemporaryFiles::remove(*path);
    if (!read)
        return tl::unexpected(QStringLiteral("The audio is not a readable MPEG-4 recording."));
    // Nothing is resampled or mixed down here: the samples go on to the recogniser as they are, so
    // another rate or a second channel has to be refused.
    if (int(read->sampleRate) != WavSamples::sampleRate || read->channelCount() != 1)
        return tl::unexpected(QStringLiteral("The audio must be 16 kHz mono."));
    std::vector<qint16> samples(read->channels[0].size());
    for (size_t i = 0; i < samples.size(); ++i) {
        // A NaN passes through std::clamp unchanged, and rounding it has no defined result, so NaN
        // and infinities become silence first.
        const float value = std::isfinite(read->channels[0][i]) ? read->channels[0][i] : 0.0f;
        // Clamping comes before scaling, so the result fits 16 bits: 1.0 gives 32767, -1.0 gives
        // -32767, and 0.5 gives 16383.5, which lround takes to 16384.
        samples[i] = qint16(std::lround(std::clamp(value, -1.0f, 1.0f) * 32767.0f));
    }
    return samples;
}

// Only the space character separates words, and runs of spaces count once: "a  b" is two words,
// while two words with just a line break between them count as one.
qsizetype wordCount(const QString& text)
{
    return text.split(u' ', Qt::SkipEmptyParts).size();
}

} // namespace

namespace {

// What a transcription request asks for, read from its form (on a worker thread).
struct TranscriptionForm {
    QByteArray audio;
    // Chooses the decoder in transcribe(): decodeMP4 when true, WavSamples::decode otherwise.
    bool mp4 = false;
    bool cleanupRequested = false;
    RuleCleanup::Request cleanup;
    // Kept as the client sent it; uploadFields() parses it, and a value that is no UUID means no
    // upload address rather than a refused transcription.
    QString clientRecordingId;
    QString appID;
};

// Either a complete form or the finished error response, which transcribe() passes on unchanged.
// It touches no member of LocalBackend, which is what allows it to run on a worker thread.
tl::expected<TranscriptionForm, LocalHttpResponse> readTranscriptionForm(const LocalHttpRequest& request)
{
    // A body spooled to a file takes precedence over the one in memory. Reading it can fail, and
    // that is the server's failure (500), not the client's.
    std::optional<QByteArray> body = request.body;
    if (request.bodyFile)
        body = request.bodyFile->readAll();
    if (!body)
        return tl::unexpected(functionError(500, "internal", QStringLiteral("The request body could not be read.")));
    const auto form = MultipartForm::parse(request.header("Content-Type"), *body);
    if (!form)
        return tl::unexpected(functionError(400, "bad_multipart", QStringLiteral("Malformed multipart body.")));
    const auto audio = form->parts.constFind("audio");
    if (audio == form->parts.constEnd() || audio->data.isEmpty())
        return tl::unexpected(functionError(400, "missing_audio", QStringLiteral("The request has no audio.")));
    const auto fillers = textListField(*form, "filler_words");
    const auto vocabulary = textListField(*form, "vocabulary");
    if (!fillers || !vocabulary)
        return tl::unexpected(functionError(
            400, "bad_field", QStringLiteral("filler_words and vocabulary must be JSON arrays of texts.")));
    TranscriptionForm out;
    out.audio = audio->data;
    // Either sign is enough: the part's declared type or its file name. The name is compared with
    // case, so ".M4A" alone does not select MPEG-4.
    out.mp4 = audio->contentType == "audio/mp4" || audio->fileName.endsWith(".m4a");
    // Only the exact text "1" switches an option on; "true" or a missing field leaves it off.
    out.cleanupRequested = form->field("cleanup").value_or("0") == "1";
    out.cleanup = RuleCleanup::Request { QString(), form->field("filler_words_enabled").value_or("0") == "1", *fillers,
        *vocabulary };
    out.clientRecordingId = QString::fromUtf8(form->field("clientRecordingId").value_or(QByteArray()));
    out.appID = QString::fromUtf8(form->field("app_bundle_id").value_or(QByteArray()));
    return out;
}

} // namespace

// Cheap refusals come first, on the calling thread. Reading the form, decoding and recognition
// then run on a pool thread, and the answer is put together back on the application's thread,
// where the store is used. Since the reply comes after this method has returned, it goes through
// `respond` and not through a return value.
void LocalBackend::transcribe(const LocalHttpRequest& request, Respond respond)
{
    LocalHttpResponse refusal;
    const auto user = authenticate(request, Family::functions, &refusal);
    if (!user)
        return respond(refusal);
    if (!m_speech->isInstalled())
        return respond(functionError(
            503, "no_model", QStringLiteral("The speech model is not installed (Debian's pocketsphinx-en-us).")));
    if (request.mediaType() != "multipart/form-data")
        return respond(
            functionError(415, "bad_content_type", QStringLiteral("Send the audio as multipart/form-data.")));
    // Held until the recognition is over, on whichever thread that ends.
    DecodeSlots::Slot slot = m_decodeSlots.take(user->id);
    // The slot is asked for last, so a request that is refused for its token, a missing model or
    // its content type does not use one up.
    if (!slot)
        return respond(busy());
    const QString userID = user->id;

    // The backend may be destroyed while the worker runs. The worker only carries this pointer
    // along; it is tested and used in the queued call below. For the same reason the lambda takes
    // its own copies of m_speech, the request and the user's id.
    QPointer<LocalBackend> self(this);
    QThreadPool::globalInstance()->start(
        [self, speech = m_speech, request = LocalHttpRequest(request), userID, respond, slot]() mutable {
            // Started inside the worker, so timeToTextMs covers reading the form, decoding and
            // recognition, but not the wait for a free pool thread.
            QElapsedTimer clock;
            clock.start();
            auto form = readTranscriptionForm(request);
            request = LocalHttpRequest(); // the body and its file go now
            // Starts as an error with an empty text. If the form was refused it stays so, and the
            // form's own error is answered before this one is looked at.
            tl::expected<std::vector<qint16>, QString> samples = tl::unexpected(QString());
            QString recognised;
            if (form) {
                samples = form->mp4 ? decodeMP4(form->audio) : WavSamples::decode(form->audio);
                if (samples)
                    recognised = speech->transcribe(*samples);
            }
            // Given back as soon as the heavy work ends, not when the reply goes out, so the next
            // recording need not wait for the application's event loop.
            slot.reset();
            // The form is copied into the queued call below; emptying the audio first keeps the
            // recording's bytes out of that copy.
            if (form)
                form->audio = QByteArray();
            const qint64 elapsed = clock.elapsed();
            // Whole seconds, rounded down: at 16 kHz, 40,000 samples count as 2, and anything
            // under 16,000 counts as 0.
            const qint64 seconds = samples ? qint64(samples->size()) / WavSamples::sampleRate : 0;
            const bool decoded = bool(samples);
            const QString why = samples ? QString() : samples.error();
            // Frees the decoded samples before the answer is queued. Their length and error text
            // must be read before this, as the lines above do.
            samples = tl::unexpected(QString());
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [self, form, decoded, why, seconds, recognised, elapsed, userID, respond] {
                    // With the backend gone, nobody is answered and no usage is recorded. The test
                    // comes before every use of `self`.
                    if (!self)
                        return;
                    if (!form)
                        return respond(form.error());
                    if (!decoded)
                        return respond(functionError(415, "unsupported_audio", why));
                    QJsonObject answer = TranscriptVerdict::of(recognised, form->cleanupRequested, form->cleanup);
                    answer.insert(QStringLiteral("engine"), QStringLiteral("pocketsphinx"));
                    answer.insert(QStringLiteral("timeToTextMs"), elapsed);
                    const QJsonObject upload = self->uploadFields(userID, form->clientRecordingId);
                    // Inserted after the verdict's own fields, so an upload field would replace a
                    // verdict field of the same name.
                    for (auto it = upload.begin(); it != upload.end(); ++it)
                        answer.insert(it.key(), it.value());
                    // Counts the words of the text the client receives, which may already be
                    // cleaned up, not those of the raw recognition.
                    self->recordUsage(userID, answer.value(QStringLiteral("text")).toString(), seconds, form->appID);
                    respond(LocalHttpResponse::json(200, answer));
                },
                Qt::QueuedConnection);
        });
}

// The same clean-up as in transcribe(), for a text the client already has. It is always requested
// here, and no usage is recorded.
LocalHttpResponse LocalBackend::cleanup(const LocalHttpRequest& request)
{
    LocalHttpResponse refusal;
    if (!authenticate(request, Family::functions, &refusal))
        return refusal;
    const auto body = jsonObjectBody(request);
    if (!body)
        return functionError(400, "bad_json", QStringLiteral("Send a JSON object."));
    const QJsonValue text = body->value(QStringLiteral("text"));
    const auto fillers = textList(body->value(QStringLiteral("filler_words")));
    const auto vocabulary = textList(body->value(QStringLiteral("vocabulary")));
    const QJsonValue enabled = body->value(QStringLiteral("filler_words_enabled"));
    // A missing text is not a string and is refused. filler_words_enabled may be left out, which
    // means off, but an explicit null is refused, unlike for the two lists.
    if (!text.isString() || !fillers || !vocabulary || !(enabled.isBool() || enabled.isUndefined()))
        return functionError(400, "bad_field", QStringLiteral("The clean-up request's fields have the wrong types."));
    if (text.toString().size() > kMaxCleanupText)
        return functionError(413, "too_long", QStringLiteral("The text is too long to clean up."));
    QJsonObject answer = TranscriptVerdict::of(
        text.toString(), true, RuleCleanup::Request { QString(), enabled.toBool(false), *fillers, *vocabulary });
    // The raw text is the one sent, as sent: the program compares the two.
    answer.insert(QStringLiteral("raw"), text.toString());
    answer.insert(QStringLiteral("timeToTextMs"), 0);
    return LocalHttpResponse::json(200, answer);
}

// The token is checked first, so a client with a bad one hears about that and not about the
// missing assistant.
LocalHttpResponse LocalBackend::noAssistant(const LocalHttpRequest& request)
{
    LocalHttpResponse refusal;
    if (!authenticate(request, Family::functions, &refusal))
        return refusal;
    return functionError(502, "assistant_unavailable",
        QStringLiteral("The local backend has no assistant: rewriting and Ask need a hosted deployment."));
}

// `kind` decides which field is checked: "transcription-quality" needs a known category, and any
// other kind needs a text in `outcome`. The whole object is then stored as compact JSON, including
// fields that were not checked.
LocalHttpResponse LocalBackend::report(const LocalHttpRequest& request, const QString& kind)
{
    LocalHttpResponse refusal;
    const auto user = authenticate(request, Family::functions, &refusal);
    if (!user)
        return refusal;
    const auto body = jsonObjectBody(request);
    if (!body)
        return functionError(400, "bad_json", QStringLiteral("Send a JSON object."));
    // fromString gives a null UUID for text it cannot parse, and a missing field reads as an empty
    // text, so this one test covers both. The all-zero UUID is refused as well.
    if (QUuid::fromString(body->value(QStringLiteral("clientRecordingId")).toString()).isNull())
        return functionError(400, "bad_field", QStringLiteral("clientRecordingId must be a UUID."));
    if (kind == u"transcription-quality") {
        static const QStringList categories { QStringLiteral("success"), QStringLiteral("error"),
            QStringLiteral("accuracy_issue"), QStringLiteral("no_speech") };
        if (!categories.contains(body->value(QStringLiteral("category")).toString()))
            return functionError(400, "bad_field", QStringLiteral("Unknown category."));
    } else if (!body->value(QStringLiteral("outcome")).isString()) {
        return functionError(400, "bad_field", QStringLiteral("outcome must be a text."));
    }
    m_store->run(QStringLiteral("INSERT INTO reports (user_id, kind, body, at) VALUES (?, ?, ?, ?)"),
        { user->id, kind, QString::fromUtf8(QJsonDocument(*body).toJson(QJsonDocument::Compact)),
            now().toSecsSinceEpoch() });
    return LocalHttpResponse::json(
        200, QJsonObject { { QStringLiteral("ok"), true }, { QStringLiteral("deferred"), false } });
}

void LocalBackend::recordUsage(const QString& userID, const QString& text, qint64 seconds, const QString& appID)
{
    // A recording under one second with no recognised words leaves no row. Silence of a second or
    // more does, and so counts as a transcription in usage().
    const qsizetype words = wordCount(text);
    if (words == 0 && seconds == 0)
        return;
    // A missing app is stored as NULL; usage() reads it back as an empty text and leaves it out of
    // the by_app list.
    m_store->run(
        QStringLiteral("INSERT INTO usage (user_id, at, words, seconds, app_bundle_id) VALUES (?, ?, ?, ?, ?)"),
        { userID, now().toSecsSinceEpoch(), qint64(words), seconds, appID.isEmpty() ? QVariant() : QVariant(appID) });
}

// Reads all of the user's rows once and derives every figure in memory. Days and months are those
// of the client's time zone, so the same rows can fall on different dates for different `tz`
// values.
LocalHttpResponse LocalBackend::usage(const LocalHttpRequest& request)
{
    LocalHttpResponse refusal;
    const auto user = authenticate(request, Family::functions, &refusal);
    if (!user)
        return refusal;
    const QString zoneName = request.queryValue(QStringLiteral("tz"));
    const QTimeZone zone = zoneName.isEmpty() ? QTimeZone::utc() : QTimeZone(zoneName.toUtf8());
    if (!zone.isValid())
        return functionError(400, "bad_timezone", QStringLiteral("Unknown time zone."));
    bool ok = true;
    const QString daysText = request.queryValue(QStringLiteral("days"));
    // toInt is not called for a missing value, so `ok` keeps its initial true and the default of
    // 30 stands. A text such as "7x" sets it to false.
    const int days = daysText.isEmpty() ? 30 : daysText.toInt(&ok);
    if (!ok || days < 1 || days > 366)
        return functionError(400, "bad_days", QStringLiteral("days must be between 1 and 366."));

    struct Entry {
        QDateTime at;
        qint64 words;
        qint64 seconds;
        QString app;
    };
    QList<Entry> entries;
    m_store->run(QStringLiteral("SELECT at, words, seconds, app_bundle_id FROM usage WHERE user_id = ? ORDER BY at"),
        { user->id }, [&](SQLiteStatement& s) {
            // Built in the requested zone, so that at.date() below gives the client's calendar
            // day.
            entries.append(Entry { QDateTime::fromSecsSinceEpoch(s.columnInt64(0), zone), s.columnInt64(1),
                s.columnInt64(2), s.columnText(3).value_or(QString()) });
        });
    // The clock is read once; the month, the periods and the daily rows therefore agree on what
    // today is, even if midnight passes meanwhile.
    const QDateTime local = now().toTimeZone(zone);
    const QDate today = local.date();
    const QDate monthStart(today.year(), today.month(), 1);
    // Sums the entries that the predicate accepts. Each call walks the whole list, and the daily
    // rows make one call per day.
    const auto period = [&](const std::function<bool(const Entry&)>& included) {
        qint64 count = 0, words = 0, seconds = 0;
        for (const Entry& e : entries) {
            if (included(e)) {
                ++count;
                words += e.words;
                seconds += e.seconds;
            }
        }
        return QJsonObject { { QStringLiteral("transcriptions"), count }, { QStringLiteral("words"), words },
            { QStringLiteral("seconds"), seconds }, { QStringLiteral("estimated_cost_usd"), 0.0 } };
    };
    const auto since = [&](int n) {
        // Today counts as one of the n days: on 10 March, since(7) starts on 4 March.
        const QDate first = today.addDays(1 - n);
        return period([first](const Entry& e) { return e.at.date() >= first; });
    };
    QJsonArray daily;
    // Oldest day first, with a row for each day even if nothing was recorded. With days=7, i runs
    // from 6 to 0, which is six days ago up to today.
    for (int i = days - 1; i >= 0; --i) {
        const QDate day = today.addDays(-i);
        QJsonObject row = period([day](const Entry& e) { return e.at.date() == day; });
        row.remove(QStringLiteral("estimated_cost_usd"));
        row.insert(QStringLiteral("date"), day.toString(Qt::ISODate));
        daily.append(row);
    }
    QHash<QString, QJsonObject> apps;
    for (const Entry& e : entries) {
        // The window starts on the same day as the daily rows: with days=7, entries from before
        // today minus six days are skipped.
        if (e.app.isEmpty() || e.at.date() < today.addDays(1 - days))
            continue;
        QJsonObject& row = apps[e.app];
        row.insert(QStringLiteral("app_bundle_id"), e.app);
        // The first entry of an app finds an empty row, where a missing key reads as 0, so the
        // first addition needs no special case.
        for (const auto& [key, value] : { std::pair { "transcriptions", qint64(1) }, std::pair { "words", e.words },
                 std::pair { "seconds", e.seconds } })
            row.insert(QLatin1String(key), row.value(QLatin1String(key)).toInteger() + value);
    }
    QJsonArray byApp;
    for (const QJsonObject& row : std::as_const(apps))
        byApp.append(row);
    const QJsonObject month = period([monthStart](const Entry& e) { return e.at.date() >= monthStart; });
    // Midnight at the start of the next month in the client's zone, sent as UTC. addMonths carries
    // over the year: in December, for Europe/Berlin, it is 1 January 00:00, sent as 31 December
    // 23:00 UTC.
    const QDateTime resets(monthStart.addMonths(1), QTime(0, 0), zone);
    return LocalHttpResponse::json(200,
        QJsonObject { { QStringLiteral("month"), month },
            { QStringLiteral("all_time"), period([](const Entry&) { return true; }) },
            { QStringLiteral("periods"),
                QJsonObject { { QStringLiteral("d7"), since(7) }, { QStringLiteral("d30"), since(30) },
                    { QStringLiteral("d90"), since(90) } } },
            { QStringLiteral("daily"), daily }, { QStringLiteral("by_app"), byApp }, { QStringLiteral("days"), days },
            { QStringLiteral("plan"),
                QJsonObject { { QStringLiteral("tier"), QStringLiteral("local") },
                    { QStringLiteral("word_limit"), QJsonValue::Null },
                    { QStringLiteral("words_used"), month.value(QStringLiteral("words")) },
                    { QStringLiteral("resets_at"), resets.toUTC().toString(Qt::ISODate) } } } });
}

// Tells the client whether to upload its recording, and where. The address carries its own proof:
// putRecording() recomputes the signature from the path and `expires`, so nothing about the offer
// has to be stored.
QJsonObject LocalBackend::uploadFields(const QString& userID, const QString& clientRecordingId)
{
    const QUuid id = QUuid::fromString(clientRecordingId);
    if (!m_options.keepRecordings || id.isNull())
        return QJsonObject { { QStringLiteral("retainRecording"), false } };
    // The UUID is written without braces and in upper case, so different spellings of one id lead
    // to the same object. attachRecording() stores the id in upper case too. The key must keep its
    // form of user, slash and name with ".m4a", which putRecording() checks.
    const QString key = userID + u'/' + id.toString(QUuid::WithoutBraces).toUpper() + QStringLiteral(".m4a");
    // One hour from now, in seconds. The same number goes into the query and the signature; if the
    // two differed, the upload would be refused.
    const qint64 expires = now().toSecsSinceEpoch() + 3600;
    QUrl url = baseURL();
    url.setPath(QStringLiteral("/storage/v1/upload/recordings/") + key);
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("expires"), QString::number(expires));
    query.addQueryItem(QStringLiteral("token"), uploadSignature(key, expires));
    url.setQuery(query);
    return QJsonObject { { QStringLiteral("retainRecording"), true },
        { QStringLiteral("recordingUploadUrl"), url.toString(QUrl::FullyEncoded) },
        { QStringLiteral("recordingObjectKey"), key } };
}

} // namespace quorvik::localbackend
