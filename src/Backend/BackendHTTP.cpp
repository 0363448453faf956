#include "Backend/BackendHTTP.h"

#include "Config/AppConstants.h"
#include "Logging/Logger.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

#include <coroutine>

namespace quorvik {

namespace {

const Logger& httpLog()
{
    static const Logger logger(LogCategory::http);
    return logger;
}

constexpr int kMaxRedirects = 10;
constexpr qint64 kSinkPieceBytes = 1 << 20;

// Qt reports transport trouble with codes below 200 (connection, proxy) and a few
// protocol codes; everything else comes from an HTTP status, and then the status
// itself is the answer.
bool isTransportError(QNetworkReply::NetworkError error)
{
    if (error == QNetworkReply::NoError)
        return false;
    return error < QNetworkReply::ContentAccessDenied || error == QNetworkReply::ProtocolUnknownError
        || error == QNetworkReply::ProtocolFailure || error == QNetworkReply::ContentReSendError;
}

// A reply that carries a status is an answer (a 407 too, which Qt reports as a proxy
// error), unless the connection failed during it or its framing was broken.
bool failedInTransport(const QVariant& status, QNetworkReply::NetworkError error)
{
    if (!status.isValid())
        return true;
    if (!isTransportError(error))
        return false;
    return error < QNetworkReply::ProxyConnectionRefusedError || error == QNetworkReply::ProtocolUnknownError
        || error == QNetworkReply::ProtocolFailure;
}

bool splitsHeaderLine(const QByteArray& text)
{
    return text.contains('\r') || text.contains('\n') || text.contains('\0');
}

bool sameHost(const QUrl& a, const QUrl& b)
{
    return a.host().compare(b.host(), Qt::CaseInsensitive) == 0;
}

// A request body that can be read once. Qt's HTTP layer resends a request on its own
// when a connection closes before the answer, if it can read the body again; with
// this body it cannot, so the only resend is the one a client's own retry rule makes.
// Requests without a body get an empty one for the same reason (a GET then carries
// "Content-Length: 0", which servers accept).
class OneShotBody : public QIODevice {
public:
    explicit OneShotBody(QByteArray bytes, QObject* parent)
        : QIODevice(parent)
        , m_bytes(std::move(bytes))
    {
        open(QIODevice::ReadOnly);
    }
    bool isSequential() const override { return true; }
    bool reset() override { return false; }
    qint64 bytesAvailable() const override { return m_bytes.size() - m_position + QIODevice::bytesAvailable(); }
    bool atEnd() const override { return m_position >= m_bytes.size() && QIODevice::atEnd(); }

protected:
    qint64 readData(char* data, qint64 maxSize) override
    {
        const qint64 n = std::min<qint64>(maxSize, m_bytes.size() - m_position);
        if (n <= 0)
            return m_position >= m_bytes.size() ? -1 : 0;
        memcpy(data, m_bytes.constData() + m_position, size_t(n));
        m_position += n;
        return n;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QByteArray m_bytes;
    qint64 m_position = 0;
};

} // namespace

namespace detail {

// One call of BackendHTTP::send: the reply of each hop, the two time-outs and the
// cancellation. It lives in the coroutine's frame and resumes it, through the event
// loop, once the result is known.
class HttpExchange : public QObject {
public:
    HttpExchange(QNetworkAccessManager* manager, HttpRequest request,
        std::optional<std::chrono::milliseconds> resourceTimeout, const HttpCancellation& cancellation,
        std::optional<HttpBodySink> sink = std::nullopt)
        : m_manager(manager)
        , m_request(std::move(request))
        , m_cancellation(cancellation)
        , m_sink(std::move(sink))
    {
        m_idleTimer.setSingleShot(true);
        connect(&m_idleTimer, &QTimer::timeout, this, [this] { abortWith(NetworkError::TimedOut); });
        if (resourceTimeout) {
            m_totalTimer.setSingleShot(true);
            m_totalTimer.setInterval(*resourceTimeout);
            connect(&m_totalTimer, &QTimer::timeout, this, [this] { abortWith(NetworkError::TimedOut); });
        }
        connect(m_cancellation.state(), &HttpCancellationState::cancelled, this,
            [this] { abortWith(NetworkError::Cancelled); });
    }

    ~HttpExchange() override { dropReply(); }

    void start()
    {
        if (m_cancellation.isCancelled()) {
            complete(tl::unexpected(NetworkError::make(NetworkError::Cancelled)));
            return;
        }
        if (m_totalTimer.interval() > 0)
            m_totalTimer.start();
        issue();
    }

    void abortWith(NetworkError::Code reason)
    {
        if (m_result)
            return;
        m_abortReason = reason;
        if (m_reply)
            m_reply->abort(); // finishes the reply at once, through onFinished
        else
            complete(tl::unexpected(NetworkError::make(reason)));
    }

    struct Awaiter {
        HttpExchange& exchange;
        bool await_ready() const noexcept { return exchange.m_result.has_value(); }
        void await_suspend(std::coroutine_handle<> handle) noexcept { exchange.m_continuation = handle; }
        HttpResult await_resume() { return std::move(*exchange.m_result); }
    };
    Awaiter operator co_await() { return Awaiter { *this }; }

private:
    void issue()
    {
        if (!m_manager) {
            complete(tl::unexpected(NetworkError::make(NetworkError::Cancelled)));
            return;
        }
        QNetworkRequest request(m_request.url);
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
        request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
        for (const auto& [name, value] : m_request.headers.fields())
            request.setRawHeader(name, value);

        // A custom verb keeps Qt from adding headers of its own (it would invent a
        // Content-Type for a POST without one); a body always gets its length.
        const QByteArray& method = m_request.method;
        if (method == "HEAD")
            m_reply = m_manager->head(request);
        else {
            // The length is ours to give: Qt cannot know it of a one-shot body.
            request.setHeader(QNetworkRequest::ContentLengthHeader, m_request.body.size());
            request.setAttribute(QNetworkRequest::DoNotBufferUploadDataAttribute, true);
            auto* body = new OneShotBody(m_request.body, nullptr);
            m_reply = m_manager->sendCustomRequest(request, method, body);
            body->setParent(m_reply);
        }

        connect(m_reply, &QNetworkReply::finished, this, &HttpExchange::onFinished);
        connect(m_reply, &QObject::destroyed, this, [this] {
            m_reply = nullptr;
            abortWith(NetworkError::Cancelled);
        });
        const auto touch = [this] { restartIdleTimer(); };
        connect(m_reply, &QNetworkReply::uploadProgress, this, touch);
        connect(m_reply, &QNetworkReply::downloadProgress, this, touch);
        connect(m_reply, &QNetworkReply::metaDataChanged, this, touch);
        connect(m_reply, &QIODevice::readyRead, this, touch);
        if (m_sink) {
            m_reply->setReadBufferSize(kSinkPieceBytes);
            connect(m_reply, &QIODevice::readyRead, this, &HttpExchange::pourIntoSink);
        }
        restartIdleTimer();
    }

    void restartIdleTimer()
    {
        if (m_request.timeout.count() > 0)
            m_idleTimer.start(m_request.timeout);
    }

    void dropReply()
    {
        if (!m_reply)
            return;
        QNetworkReply* reply = std::exchange(m_reply, nullptr);
        reply->disconnect(this);
        if (reply->isRunning())
            reply->abort();
        reply->deleteLater();
    }

    // The head of the answer once its status is known, then every piece that arrived.
    // A redirect that will be followed keeps its body to itself.
    void pourIntoSink()
    {
        if (!m_sink || !m_reply || m_abortReason)
            return;
        const QVariant status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (!status.isValid())
            return;
        if (!m_sinkOpened) {
            HttpAnswer head;
            head.status = status.toInt();
            if (m_request.followRedirects && head.isRedirect())
                return;
            for (const auto& [name, value] : m_reply->rawHeaderPairs())
                head.headers.add(name, value);
            head.url = m_reply->url();
            m_sinkOpened = true;
            if (m_sink->onHead && !m_sink->onHead(head)) {
                abortWith(NetworkError::Cancelled);
                return;
            }
        }
        while (m_reply && m_reply->bytesAvailable() > 0) {
            const QByteArray piece = m_reply->read(kSinkPieceBytes);
            if (piece.isEmpty())
                break;
            if (m_sink->onData && !m_sink->onData(piece)) {
                abortWith(NetworkError::Cancelled);
                return;
            }
        }
    }

    void onFinished()
    {
        QNetworkReply* reply = m_reply;
        m_idleTimer.stop();
        if (m_sink && !m_abortReason) {
            // What arrived before the end (or the break) is the sink's.
            const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
            const bool followed
                = m_request.followRedirects && status.isValid() && status.toInt() >= 300 && status.toInt() < 400;
            if (!followed)
                pourIntoSink();
        }
        if (m_abortReason) {
            dropReply();
            complete(tl::unexpected(NetworkError::make(*m_abortReason)));
            return;
        }
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        const auto error = reply->error();
        if (failedInTransport(status, error)) {
            const int code
                = error == QNetworkReply::NoError ? int(NetworkError::BadServerResponse) : BackendHTTP::codeFor(error);
            dropReply();
            httpLog().debug("Request failed in transport: %1", code);
            complete(tl::unexpected(NetworkError::make(code)));
            return;
        }
        HttpAnswer answer;
        answer.status = status.toInt();
        for (const auto& [name, value] : reply->rawHeaderPairs())
            answer.headers.add(name, value);
        answer.body = reply->readAll();
        answer.url = reply->url();
        dropReply();
        if (m_sink && m_sinkOpened)
            answer.body.clear();

        if (m_request.followRedirects && answer.isRedirect() && m_hops < kMaxRedirects && redirect(answer)) {
            ++m_hops;
            m_sinkOpened = false;
            issue();
            return;
        }
        complete(std::move(answer));
    }

    // Turns the request into the next hop; false when the redirect must not be followed.
    bool redirect(const HttpAnswer& answer)
    {
        static const int followed[] = { 301, 302, 303, 307, 308 };
        if (std::find(std::begin(followed), std::end(followed), answer.status) == std::end(followed))
            return false;
        const QByteArray location = answer.header("Location");
        if (location.isEmpty())
            return false;
        const QUrl target = m_request.url.resolved(QUrl::fromEncoded(location));
        const QString scheme = target.scheme().toLower();
        if ((scheme != u"http" && scheme != u"https") || refusal(target)) {
            httpLog().notice("Not following a redirect to an address that is not allowed");
            return false;
        }
        if (m_request.url.scheme().toLower() == u"https" && scheme != u"https") {
            httpLog().notice("Not following a redirect from https to plain http");
            return false;
        }
        if (m_request.carriesCredentials() && !sameHost(m_request.url, target)) {
            httpLog().notice("Not following a redirect to another host: the request carries credentials");
            return false;
        }
        const bool toGet
            = answer.status == 303 ? m_request.method != "HEAD" : (answer.status <= 302 && m_request.method == "POST");
        if (toGet) {
            m_request.method = "GET";
            m_request.body.clear();
            m_request.headers.remove("Content-Type");
            m_request.headers.remove("Content-Length");
        }
        m_request.url = target;
        return true;
    }

    static std::optional<NetworkError> refusal(const QUrl& url) { return BackendHTTP::refusal(url); }

    void complete(HttpResult result)
    {
        if (m_result)
            return;
        m_idleTimer.stop();
        m_totalTimer.stop();
        m_result = std::move(result);
        disconnect(m_cancellation.state(), nullptr, this, nullptr);
        if (m_continuation) {
            // Resume from the event loop, never from inside a signal of the reply.
            QMetaObject::invokeMethod(
                this, [handle = m_continuation] { handle.resume(); }, Qt::QueuedConnection);
        }
    }

    QPointer<QNetworkAccessManager> m_manager;
    HttpRequest m_request;
    HttpCancellation m_cancellation;
    QNetworkReply* m_reply = nullptr;
    QTimer m_idleTimer;
    QTimer m_totalTimer;
    std::optional<NetworkError::Code> m_abortReason;
    std::optional<HttpResult> m_result;
    std::coroutine_handle<> m_continuation;
    int m_hops = 0;
    std::optional<HttpBodySink> m_sink;
    bool m_sinkOpened = false; // for this hop
};

} // namespace detail

BackendHTTP::BackendHTTP(QObject* parent)
    : QObject(parent)
    , m_manager(new QNetworkAccessManager(this))
{
    // Our own timers decide when a request has taken too long.
    m_manager->setTransferTimeout(0);
}

BackendHTTP::BackendHTTP(std::chrono::milliseconds resourceTimeout, QObject* parent)
    : BackendHTTP(parent)
{
    m_resourceTimeout = resourceTimeout;
}

BackendHTTP::~BackendHTTP()
{
    cancelAll();
}

BackendHTTP& BackendHTTP::shared()
{
    static QPointer<BackendHTTP> instance;
    if (!instance) {
        Q_ASSERT(QCoreApplication::instance());
        instance = new BackendHTTP(QCoreApplication::instance());
    }
    return *instance;
}

void BackendHTTP::cancelAll()
{
    const auto inFlight = std::exchange(m_inFlight, {});
    for (const auto& exchange : inFlight) {
        if (exchange)
            exchange->abortWith(NetworkError::Cancelled);
    }
}

std::optional<NetworkError> BackendHTTP::refusal(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() || (scheme != u"http" && scheme != u"https"))
        return NetworkError::make(NetworkError::UnsupportedURL);
    if (!AppConstants::isAllowedServiceURL(url)) {
        httpLog().notice("Refused plain http to a host that is not loopback");
        return NetworkError::make(NetworkError::SecureConnectionRequired);
    }
    return std::nullopt;
}

int BackendHTTP::codeFor(int qtNetworkError)
{
    switch (static_cast<QNetworkReply::NetworkError>(qtNetworkError)) {
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::ProxyConnectionRefusedError:
        return NetworkError::CannotConnectToHost;
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::ProxyConnectionClosedError:
    // The connection closed before the answer and Qt would have sent the request
    // again on its own, which a one-shot body does not allow.
    case QNetworkReply::ContentReSendError:
        return NetworkError::NetworkConnectionLost;
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::ProxyNotFoundError:
        return NetworkError::CannotFindHost;
    case QNetworkReply::TimeoutError:
    case QNetworkReply::ProxyTimeoutError:
        return NetworkError::TimedOut;
    case QNetworkReply::OperationCanceledError:
        return NetworkError::Cancelled;
    case QNetworkReply::SslHandshakeFailedError:
        return NetworkError::SecureConnectionFailed;
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
        return NetworkError::NotConnectedToInternet;
    case QNetworkReply::ProtocolUnknownError:
        return NetworkError::UnsupportedURL;
    case QNetworkReply::ProtocolFailure:
        return NetworkError::BadServerResponse;
    default:
        return NetworkError::Unknown;
    }
}

QCoro::Task<HttpResult> BackendHTTP::send(HttpRequest request, HttpCancellation cancellation)
{
    auto sending = transfer(std::move(request), std::move(cancellation), std::nullopt);
    co_return co_await sending;
}

QCoro::Task<HttpResult> BackendHTTP::download(HttpRequest request, HttpBodySink sink, HttpCancellation cancellation)
{
    auto sending = transfer(std::move(request), std::move(cancellation), std::move(sink));
    co_return co_await sending;
}

QCoro::Task<HttpResult> BackendHTTP::transfer(
    HttpRequest request, HttpCancellation cancellation, std::optional<HttpBodySink> sink)
{
    if (auto refused = refusal(request.url))
        co_return tl::unexpected(*refused);
    // A line break or NUL in a header (a token read from the keychain or a reply, say)
    // would write header lines of its own.
    for (const auto& [name, value] : request.headers.fields()) {
        if (splitsHeaderLine(name) || splitsHeaderLine(value)) {
            httpLog().error("Refused a request whose header holds a line break or NUL");
            co_return tl::unexpected(NetworkError::make(NetworkError::InvalidRequest));
        }
    }

    detail::HttpExchange exchange(m_manager, std::move(request), m_resourceTimeout, cancellation, std::move(sink));
    m_inFlight.removeIf([](const QPointer<detail::HttpExchange>& e) { return e.isNull(); });
    m_inFlight.append(&exchange);
    exchange.start();
    // Nothing of `this` is touched after the wait: the session may be gone by then.
    co_return co_await exchange;
}

} // namespace quorvik
