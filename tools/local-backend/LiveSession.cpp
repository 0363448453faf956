/*
 * Runs one live recognition over a WebSocket: JSON text frames move it from connected through
 * starting, streaming and finalizing to done, and binary frames bring the audio. Phase, counters
 * and socket belong to the main thread, while the decoder is touched only by jobs on `m_queue`.
 * Those jobs run in the order they were queued, so audio follows the start and the final result
 * follows all audio. A job posts its result back to the main thread, where it counts only if the
 * session still exists and its phase still fits.
 */
#include "LiveSession.h"

#include "LocalBackend.h"
#include "TranscriptVerdict.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QWebSocket>

#include <cstring>
#include <span>

namespace quorvik::localbackend {

// Lives on the session's queue: only its jobs touch it.
struct LiveSession::Decoding {
    // Set before the first job and not changed afterwards, which lets `start` read it from the
    // main thread.
    std::shared_ptr<SpeechRecognition> speech;
    // Null until the start job has run, and null as well when no decoder could be had, so jobs
    // check it before use.
    std::unique_ptr<PocketSphinxDecoder> decoder;
    DecodeSlots::Slot slot; // held with the decoder
    QByteArray carry; // an odd byte left over from the last frame
    // The last guess, kept so that an unchanged one is not sent again.
    QString hypothesis;
};

namespace {

// A value that is no array gives an empty list, and items that are no strings are dropped: ["a",
// 3, "b"] gives "a" and "b".
QStringList texts(const QJsonValue& value)
{
    QStringList out;
    for (const QJsonValue& item : value.toArray()) {
        if (item.isString())
            out.append(item.toString());
    }
    return out;
}

} // namespace

// The session takes over the socket and keeps a reference to the backend, which must outlive it.
LiveSession::LiveSession(
    LocalBackend& backend, QWebSocket* socket, QString userID, const QUrlQuery& query, QObject* parent)
    : QObject(parent)
    , m_backend(backend)
    , m_socket(socket)
    , m_userID(std::move(userID))
    , m_decoding(std::make_shared<Decoding>())
{
    m_decoding->speech = backend.m_speech;
    socket->setParent(this);
    socket->setMaxAllowedIncomingFrameSize(quint64(maxFrameBytes));
    socket->setMaxAllowedIncomingMessageSize(quint64(maxFrameBytes));
    // Each `vocab` item is one term: `vocab=a&vocab=b` gives two. These are the starting terms; a
    // `vocabulary` in a later prepare or start frame replaces them.
    for (const QString& term : query.allQueryItemValues(QStringLiteral("vocab"), QUrl::FullyDecoded))
        m_request.vocabulary.append(term);
    connect(socket, &QWebSocket::textMessageReceived, this, &LiveSession::onText);
    connect(socket, &QWebSocket::binaryMessageReceived, this, &LiveSession::onBinary);
    // Deletion is deferred because the socket may disconnect while one of this session's own
    // handlers is still running.
    connect(socket, &QWebSocket::disconnected, this, &QObject::deleteLater);
}

LiveSession::~LiveSession()
{
    // Queued behind the jobs already waiting, so no decoder is taken away in mid-use. The job
    // holds `Decoding` by shared pointer, as the session itself is gone by then, and frees the
    // slot only after the decoder went back.
    m_queue.async([decoding = m_decoding] {
        if (decoding->decoder) {
            (void)decoding->decoder->endUtterance();
            decoding->speech->giveBack(std::move(decoding->decoder));
        }
        decoding->slot.reset();
    });
}

void LiveSession::send(const QJsonObject& frame)
{
    if (m_socket)
        m_socket->sendTextMessage(QString::fromUtf8(QJsonDocument(frame).toJson(QJsonDocument::Compact)));
}

// The phase changes first, so results still on their way from the queue find the session done and
// are dropped.
void LiveSession::fail(const QString& code, const QString& message)
{
    m_phase = Phase::done;
    send(QJsonObject { { QStringLiteral("type"), QStringLiteral("error") }, { QStringLiteral("code"), code },
        { QStringLiteral("message"), message } });
    if (m_socket)
        m_socket->close(QWebSocketProtocol::CloseCodeNormal, code);
}

void LiveSession::onText(const QString& text)
{
    QJsonParseError error {};
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return fail(QStringLiteral("bad_frame"), QStringLiteral("A text frame must be a JSON object."));
    const QJsonObject frame = document.object();
    const QString type = frame.value(QStringLiteral("type")).toString();
    // Answered in every phase and without changing it.
    if (type == u"ping")
        return send(QJsonObject { { QStringLiteral("type"), QStringLiteral("pong") } });
    // The phase stays connected, so prepare may be repeated, or left out, before start. An empty
    // `vocabulary` array clears the terms; a missing one keeps them.
    if (type == u"prepare" && m_phase == Phase::connected) {
        if (frame.contains(QStringLiteral("vocabulary")))
            m_request.vocabulary = texts(frame.value(QStringLiteral("vocabulary")));
        return send(QJsonObject { { QStringLiteral("type"), QStringLiteral("prepared") } });
    }
    if (type == u"start" && m_phase == Phase::connected)
        return start(frame);
    if (type == u"finalize" && m_phase == Phase::streaming)
        return finalize(frame);
    fail(QStringLiteral("unexpected_frame"), QStringLiteral("This frame does not fit here."));
}

void LiveSession::start(const QJsonObject& frame)
{
    // A missing sample rate reads as 0 and is refused, as is one sent as a string; missing
    // channels count as 1.
    if (frame.value(QStringLiteral("encoding")).toString() != u"linear16"
        || frame.value(QStringLiteral("sample_rate")).toInt() != 16000
        || frame.value(QStringLiteral("channels")).toInt(1) != 1)
        return fail(QStringLiteral("unsupported_audio"), QStringLiteral("The audio must be 16 kHz mono linear16."));
    if (!m_decoding->speech->isInstalled())
        return fail(QStringLiteral("no_model"), QStringLiteral("The speech model is not installed."));
    m_cleanup = frame.value(QStringLiteral("cleanup")).toBool(true);
    m_request.fillerWords = texts(frame.value(QStringLiteral("fillerWords")));
    m_request.fillerWordsEnabled = !m_request.fillerWords.isEmpty();
    if (frame.contains(QStringLiteral("vocabulary")))
        m_request.vocabulary = texts(frame.value(QStringLiteral("vocabulary")));
    m_clientRecordingId = frame.value(QStringLiteral("clientRecordingId")).toString();
    m_appID = frame.value(QStringLiteral("app_bundle_id")).toString();
    // Taken after the other checks, so a refused frame uses up no slot, and before the job is
    // queued, so a user at the limit hears of it at once and no decoder is loaded.
    DecodeSlots::Slot slot = m_backend.m_decodeSlots.take(m_userID);
    if (!slot)
        return fail(QStringLiteral("busy"),
            QStringLiteral("Too many recognitions are running for this user; try again in a moment."));
    m_phase = Phase::starting;
    QPointer<LiveSession> self(this);
    // The job holds a copy of the slot until it has run, so the slot stays taken while the start
    // waits in the queue.
    m_queue.async([self, decoding = m_decoding, slot] {
        decoding->slot = slot;
        decoding->decoder = decoding->speech->take();
        const bool ready = decoding->decoder && decoding->decoder->startUtterance();
        // Posted to the application object, not to the session, which may be deleted while the job
        // runs. `self` is looked at only on the main thread, where the session lives.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, ready] {
                // A frame that did not fit, or too much audio, may have ended the session while
                // the decoder was loading.
                if (!self || self->m_phase != Phase::starting)
                    return;
                if (!ready)
                    return self->fail(
                        QStringLiteral("decoder_failed"), QStringLiteral("The recogniser did not start."));
                self->m_phase = Phase::streaming;
                self->send(QJsonObject { { QStringLiteral("type"), QStringLiteral("ready") } });
            },
            Qt::QueuedConnection);
    });
}

void LiveSession::onBinary(const QByteArray& bytes)
{
    // Audio sent while the decoder loads is kept in order on the queue.
    if (m_phase != Phase::streaming && m_phase != Phase::starting)
        return fail(QStringLiteral("unexpected_audio"), QStringLiteral("Audio comes between start and finalize."));
    // Counted on arrival, before decoding, so the limit also covers audio still waiting in the
    // queue. Exactly `maxAudioBytes` is allowed.
    m_receivedBytes += bytes.size();
    if (m_receivedBytes > maxAudioBytes)
        return fail(QStringLiteral("too_much_audio"), QStringLiteral("The stream is longer than this backend takes."));
    QPointer<LiveSession> self(this);
    m_queue.async([self, decoding = m_decoding, bytes] {
        if (!decoding->decoder)
            return;
        const QByteArray pcm = decoding->carry + bytes;
        // Samples are two bytes, but a frame may end between them: 5 bytes give two samples and
        // carry 1, and a next frame of 3 then makes 4 bytes, two whole samples.
        const qsizetype usable = pcm.size() - pcm.size() % 2;
        decoding->carry = pcm.mid(usable);
        std::vector<qint16> samples(size_t(usable / 2));
        // Copied rather than cast, since the byte array gives no promise of alignment for
        // `qint16`.
        std::memcpy(samples.data(), pcm.constData(), size_t(usable));
        if (!decoding->decoder->process(std::span<const qint16>(samples)))
            return;
        const QString guess = decoding->decoder->hypothesis().simplified();
        if (guess == decoding->hypothesis)
            return;
        decoding->hypothesis = guess;
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, guess] {
                // A guess posted before the final result may still go out while finalizing; once
                // the session is done, none follows the final frame.
                if (!self || guess.isEmpty()
                    || (self->m_phase != Phase::streaming && self->m_phase != Phase::finalizing))
                    return;
                // Counted here and not in the job, so numbers go only to partials that are sent
                // and rise without gaps.
                ++self->m_revision;
                self->send(QJsonObject { { QStringLiteral("type"), QStringLiteral("partial") },
                    { QStringLiteral("text"), guess }, { QStringLiteral("transcript_revision"), self->m_revision } });
            },
            Qt::QueuedConnection);
    });
}

void LiveSession::finalize(const QJsonObject& frame)
{
    // A missing count becomes -1, which no received total equals, so the final frame then says it
    // is not complete.
    const qint64 expected = frame.value(QStringLiteral("expected_audio_bytes")).toInteger(-1);
    m_phase = Phase::finalizing;
    QPointer<LiveSession> self(this);
    m_queue.async([self, decoding = m_decoding, expected] {
        QString recognised;
        // If the utterance does not end properly the text stays empty, and a final frame is sent
        // all the same.
        if (decoding->decoder && decoding->decoder->endUtterance())
            recognised = decoding->decoder->hypothesis().simplified();
        // Decoder and slot are let go before the answer is posted, so a client that starts again
        // on seeing the final frame is not held up by this session.
        decoding->speech->giveBack(std::move(decoding->decoder));
        decoding->slot.reset();
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, recognised, expected] {
                if (self && self->m_phase == Phase::finalizing)
                    self->sendFinal(recognised, expected);
            },
            Qt::QueuedConnection);
    });
}

// The socket is left open: the session lives on in its done phase until the other side
// disconnects.
void LiveSession::sendFinal(const QString& recognised, qint64 expectedBytes)
{
    m_phase = Phase::done;
    QJsonObject frame = TranscriptVerdict::of(recognised, m_cleanup, m_request);
    frame.insert(QStringLiteral("type"), QStringLiteral("final"));
    // Complete only when every byte the program says it sent has arrived.
    frame.insert(QStringLiteral("complete"), expectedBytes == m_receivedBytes);
    frame.insert(QStringLiteral("audio_bytes"), m_receivedBytes);
    frame.insert(QStringLiteral("transcript_revision"), ++m_revision);
    frame.insert(QStringLiteral("safe_raw_fallback"), false);
    const QJsonObject upload = m_backend.uploadFields(m_userID, m_clientRecordingId);
    // Inserted last, so an upload field would replace a field of the same name set above.
    for (auto it = upload.begin(); it != upload.end(); ++it)
        frame.insert(it.key(), it.value());
    // Two bytes a sample at 16000 samples a second make 32000 bytes a second, rounded down: 80000
    // bytes count as 2 seconds.
    m_backend.recordUsage(
        m_userID, frame.value(QStringLiteral("text")).toString(), m_receivedBytes / (2 * 16000), m_appID);
    send(frame);
}

} // namespace quorvik::localbackend
