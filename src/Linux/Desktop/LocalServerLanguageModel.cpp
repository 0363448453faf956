/*
 * Talks to a language model server over HTTP and turns its replies into an availability and
 * generated text. Reading availability() starts probe() when needed; the probe asks for the model
 * list and stores the outcome in m_answer. Sessions take the server address and model id for their
 * requests from that same m_answer, so a request fails at once until a probe has succeeded. A
 * request that gets no reply feeds back through markUnreachable(), which turns the stored answer
 * to unavailable.
 */
#include "Linux/Desktop/LocalServerLanguageModel.h"

#include "Config/SettingsKeys.h"
#include "Config/UserDefaults.h"
#include "Logging/LogCategories.h"
#include "Utilities/FireAndForget.h"

#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace quorvik {

namespace {

QUrl endpoint(const QUrl& base, const QString& path)
{
    QUrl url = base;
    QString joined = url.path();
    while (joined.endsWith(u'/'))
        joined.chop(1);
    url.setPath(joined + path);
    return url;
}

// The ids of "data" of a /v1/models answer, in order.
QStringList listedModels(const QByteArray& body)
{
    QStringList ids;
    // Each step of this chain yields an empty value on a wrong type or bad JSON, so a malformed
    // body ends as an empty list instead of an error.
    const QJsonArray data = QJsonDocument::fromJson(body).object().value(u"data").toArray();
    for (const QJsonValue& entry : data) {
        const QString id = entry.toObject().value(u"id").toString();
        if (!id.isEmpty())
            ids.append(id);
    }
    return ids;
}

} // namespace

// One session: its instructions go first in every request. Requests go through the
// model, so a session that outlives it fails its requests instead of using freed memory.
class LocalServerSession : public LanguageModelSession {
public:
    LocalServerSession(QPointer<LocalServerLanguageModel> model, QString instructions)
        : m_model(std::move(model))
        , m_instructions(std::move(instructions))
        , m_inFlight(std::make_shared<int>(0))
    {
    }

    void prewarm(const QString& prefix) override
    {
        // The answer is not used; the server has read the instructions and the prefix.
        fireAndForget(send(m_model, m_instructions, prefix, 1, m_inFlight, {}));
    }

    // A prewarm counts too, since it runs through send() with the same counter.
    bool isResponding() const override { return *m_inFlight > 0; }

    QCoro::Task<tl::expected<QString, LanguageModelError>> respond(
        QString prompt, int maximumResponseTokens, bool, HttpCancellation cancellation) override
    {
        // Greedy decoding is temperature 0, which every request asks for.
        auto sending = send(
            m_model, m_instructions, std::move(prompt), maximumResponseTokens, m_inFlight, std::move(cancellation));
        tl::expected<QString, LanguageModelError> text = co_await sending;
        co_return text;
    }

private:
    // Static, with its arguments taken by value, so the coroutine keeps its own copies and touches
    // no member of the session, which may be destroyed while the request is under way.
    static QCoro::Task<tl::expected<QString, LanguageModelError>> send(QPointer<LocalServerLanguageModel> model,
        QString instructions, QString prompt, int maximumTokens, std::shared_ptr<int> inFlight,
        HttpCancellation cancellation)
    {
        // m_answer->model is filled only when a probe ends as available, so this check also
        // ensures that the request names a model.
        if (!model || !model->m_answer || !model->m_answer->availability.available)
            co_return tl::unexpected(LanguageModelError::unavailable(QStringLiteral("no server answers")));
        const QUrl url = endpoint(model->m_answer->server, QStringLiteral("/v1/chat/completions"));
        const QJsonObject body {
            { "model", model->m_answer->model },
            { "messages",
                QJsonArray {
                    QJsonObject { { "role", "system" }, { "content", instructions } },
                    QJsonObject { { "role", "user" }, { "content", prompt } },
                } },
            { "max_tokens", maximumTokens },
            { "temperature", 0 },
            { "stream", false },
        };
        // Raised only after the availability check, so a request refused there leaves the counter
        // alone.
        ++*inFlight;
        auto sending = model->m_http.send(
            HttpRequest::post(url, {}, {}).withJson(body).withTimeout(LocalServerLanguageModel::requestTimeout),
            std::move(cancellation));
        const HttpResult result = co_await sending;
        // Lowered before the result is examined, so that each of the returns below leaves the
        // counter balanced.
        --*inFlight;

        if (!result) {
            // A cancelled request says nothing about the server, so the stored availability stays
            // as it is.
            if (result.error().code == NetworkError::Cancelled)
                co_return tl::unexpected(LanguageModelError::cancelled());
            // The model may have been destroyed during the wait; the QPointer is null then.
            if (model)
                model->markUnreachable();
            co_return tl::unexpected(LanguageModelError::unavailable(QStringLiteral("the server did not answer")));
        }
        // The server did reply here, so this request fails but the model stays available for the
        // next one.
        if (result->status != 200)
            co_return tl::unexpected(
                LanguageModelError::failed(QStringLiteral("unexpected response (%1)").arg(result->status)));
        // An empty "choices" or a missing object gives an undefined value rather than a crash, and
        // is caught by the isString() check below.
        const QJsonObject choice
            = QJsonDocument::fromJson(result->body).object().value(u"choices").toArray().at(0).toObject();
        const QJsonValue content = choice.value(u"message").toObject().value(u"content");
        if (!content.isString())
            co_return tl::unexpected(LanguageModelError::failed(QStringLiteral("the answer holds no text")));
        // Only a generation that ended by itself is complete; "length" means it was cut.
        if (choice.value(u"finish_reason").toString() != u"stop")
            co_return tl::unexpected(LanguageModelError::failed(QStringLiteral("the generation did not finish")));
        co_return content.toString();
    }

    QPointer<LocalServerLanguageModel> m_model;
    const QString m_instructions;
    std::shared_ptr<int> m_inFlight; // shared with requests that outlive the session
};

LocalServerLanguageModel::LocalServerLanguageModel(UserDefaults& settings, Now now, QObject* parent)
    : QObject(parent)
    , m_log(QString::fromLatin1(LogCategory::localModel))
    , m_settings(settings)
    , m_now(std::move(now))
{
}

LocalServerLanguageModel::~LocalServerLanguageModel() = default;

std::optional<QUrl> LocalServerLanguageModel::acceptedServerURL(const QString& setting)
{
    const QUrl url(setting.trimmed(), QUrl::StrictMode);
    if (!url.isValid() || (url.scheme() != u"http" && url.scheme() != u"https") || !url.userInfo().isEmpty())
        return std::nullopt;
    // An IP literal only: a name could resolve anywhere.
    QHostAddress address;
    if (!address.setAddress(url.host()) || !address.isLoopback())
        return std::nullopt;
    return url;
}

bool LocalServerLanguageModel::isConfigured() const
{
    // Looks only at whether the setting holds text; an address that is not accepted still counts
    // as configured, which lets availability() give a different reason for it.
    return !m_settings.stringValue(SettingsKeys::localModelServerURL).value_or(QString()).trimmed().isEmpty();
}

std::optional<QUrl> LocalServerLanguageModel::serverURL() const
{
    return acceptedServerURL(m_settings.stringValue(SettingsKeys::localModelServerURL).value_or(QString()));
}

std::optional<QString> LocalServerLanguageModel::settingModel() const
{
    const QString name = m_settings.stringValue(SettingsKeys::localModelModel).value_or(QString()).trimmed();
    if (name.isEmpty())
        return std::nullopt;
    return name;
}

LanguageModelAvailability LocalServerLanguageModel::availability()
{
    if (!isConfigured())
        return LanguageModelAvailability::unavailable(QStringLiteral("no local model server is set up"));
    const std::optional<QUrl> server = serverURL();
    if (!server)
        return LanguageModelAvailability::unavailable(
            QStringLiteral("the local model server must be on a loopback address"));
    // An answer counts only for the server and model setting it was asked with, so changing either
    // setting makes it unusable at once, whatever its age.
    const bool current = m_answer && m_answer->server == *server && m_answer->settingModel == settingModel();
    // An old answer is still returned while its replacement is fetched: at 29 s it is returned
    // alone, at 30 s it is returned and a probe starts. m_probing keeps repeated reads from piling
    // up requests.
    if (!m_probing && (!current || m_now() - m_answer->at >= probeInterval))
        fireAndForget(probe());
    if (!current)
        return LanguageModelAvailability::unavailable(QStringLiteral("the local model server has not answered yet"));
    return m_answer->availability;
}

QCoro::Task<> LocalServerLanguageModel::probe()
{
    const std::optional<QUrl> server = serverURL();
    if (!server || m_probing)
        co_return;
    // Set before the first suspension, so a second call made during the wait returns at the check
    // above.
    m_probing = true;
    const std::optional<QString> wanted = settingModel();
    // The object can be destroyed while the request is pending, so no member may be touched after
    // the wait until this pointer has been checked.
    QPointer<LocalServerLanguageModel> self(this);
    auto sending
        = m_http.send(HttpRequest::get(endpoint(*server, QStringLiteral("/v1/models"))).withTimeout(probeTimeout));
    const HttpResult result = co_await sending;
    if (!self)
        co_return;

    // Records the settings as they were when the request went out. If they changed meanwhile,
    // availability() sees the mismatch and probes again. The time is that of the reply, so the
    // interval counts from there.
    Answer answer { *server, wanted, m_now(), LanguageModelAvailability::ready(), {} };
    if (!result) {
        answer.availability
            = LanguageModelAvailability::unavailable(QStringLiteral("the local model server did not answer"));
    } else if (result->status != 200) {
        answer.availability = LanguageModelAvailability::unavailable(
            QStringLiteral("the local model server answered %1").arg(result->status));
    } else {
        const QStringList models = listedModels(result->body);
        // A model named in the setting must be listed exactly; there is no fallback to another
        // one. With the list "a", "b", the setting "b" picks "b", no setting picks "a", and "c"
        // leaves the model unavailable.
        if (wanted && models.contains(*wanted))
            answer.model = *wanted;
        else if (!wanted && !models.isEmpty())
            answer.model = models.first();
        else
            answer.availability = LanguageModelAvailability::unavailable(
                QStringLiteral("the local model server does not list the model"));
    }
    // Logs the first result and then only switches between available and unavailable, so a server
    // that stays down does not add a line every interval.
    const bool changed = !m_answer || m_answer->availability.available != answer.availability.available;
    if (changed)
        m_log.info(QStringLiteral("Local model %1"),
            answer.availability.available ? QStringLiteral("available") : answer.availability.unavailableReason);
    m_answer = answer;
    m_probing = false;
    // Emitted last, so that a slot reading availability() or isProbing() finds the new state.
    emit probed();
}

void LocalServerLanguageModel::markUnreachable()
{
    // Several requests can fail together; only the first one changes the state and logs.
    if (!m_answer || !m_answer->availability.available)
        return;
    // The time of the answer is left alone, so the next probe is due when it would have been
    // anyway.
    m_answer->availability
        = LanguageModelAvailability::unavailable(QStringLiteral("the local model server did not answer"));
    m_log.info(QStringLiteral("Local model %1"), m_answer->availability.unavailableReason);
}

std::unique_ptr<LanguageModelSession> LocalServerLanguageModel::createSession(const QString& instructions)
{
    return std::make_unique<LocalServerSession>(QPointer<LocalServerLanguageModel>(this), instructions);
}

} // namespace quorvik
