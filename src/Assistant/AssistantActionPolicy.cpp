#include "Assistant/AssistantActionPolicy.h"

#include "Assistant/SafeWebURL.h"

#include <QHash>
#include <QStringList>

namespace quorvik::AssistantActionPolicy {

namespace {

const QStringList googleWebHosts { QStringLiteral("google.com"), QStringLiteral("www.google.com") };
const QString googleMapsHost = QStringLiteral("maps.google.com");

// The query's items as written: split at "&" and at the first "=", then each side
// percent-decoded ("+" stays "+"). An item without "=" has no value and is skipped;
// "k=" has an empty value, which keeps its name's slot. Names are keyed in lower
// case, the first item with a value winning. Qt's QUrlQuery reads "k" and "k=" alike,
// which is why the split is done here.
QHash<QString, QString> parameters(const QUrl& url)
{
    QHash<QString, QString> result;
    if (!url.hasQuery())
        return result;
    const QString query = url.query(QUrl::FullyEncoded);
    for (const QString& item : query.split(u'&')) {
        const qsizetype eq = item.indexOf(u'=');
        if (eq < 0)
            continue;
        const QString name = QUrl::fromPercentEncoding(item.left(eq).toUtf8()).toLower();
        const QString value = QUrl::fromPercentEncoding(item.mid(eq + 1).toUtf8());
        if (!result.contains(name))
            result.insert(name, value);
    }
    return result;
}

bool isNonBlank(const std::optional<QString>& value)
{
    return value && !value->trimmed().isEmpty();
}

std::optional<QString> parameter(const QHash<QString, QString>& params, const QString& name)
{
    const auto it = params.constFind(name);
    if (it == params.cend())
        return std::nullopt;
    return *it;
}

std::optional<QString> firstOf(const QHash<QString, QString>& params, const QString& first, const QString& second)
{
    if (auto value = parameter(params, first))
        return value;
    return parameter(params, second);
}

bool allowsGoogleWeb(const QString& path, const QHash<QString, QString>& params)
{
    const std::optional<QString> term = firstOf(params, QStringLiteral("query"), QStringLiteral("q"));
    static const QString searchPrefix = QStringLiteral("/maps/search/");
    const bool namesPlace = path.startsWith(searchPrefix) && path.size() > searchPrefix.size();
    if ((path == u"/maps/search" || path == u"/maps/search/")
        && parameter(params, QStringLiteral("api")) == QStringLiteral("1") && (namesPlace || isNonBlank(term)))
        return true;
    if (namesPlace)
        return true;
    if (path == u"/maps")
        return isNonBlank(term);
    return false;
}

} // namespace

const QSet<QString>& youtubeHosts()
{
    static const QSet<QString> hosts {
        QStringLiteral("youtube.com"),
        QStringLiteral("www.youtube.com"),
        QStringLiteral("m.youtube.com"),
    };
    return hosts;
}

const QSet<QString>& amazonHosts()
{
    static const QSet<QString> hosts = [] {
        QSet<QString> set;
        for (const char* domain :
            { "amazon.com", "amazon.in", "amazon.co.uk", "amazon.ca", "amazon.com.au", "amazon.de" }) {
            set.insert(QString::fromLatin1(domain));
            set.insert(QStringLiteral("www.") + QString::fromLatin1(domain));
        }
        return set;
    }();
    return hosts;
}

bool allows(const QUrl& url)
{
    if (!SafeWebURL::isValid(url))
        return false;
    if (url.scheme().toLower() != u"https")
        return false;
    // Any explicit port, 443 included (QUrl keeps it as written).
    if (url.port() != -1)
        return false;
    // Exact, whole-string comparisons: a subdomain or a trailing dot is another host.
    const QString host = url.host().toLower();
    if (host.isEmpty())
        return false;
    const QString path = url.path(QUrl::FullyDecoded);
    const QHash<QString, QString> params = parameters(url);

    if (youtubeHosts().contains(host))
        return path == u"/results" && isNonBlank(parameter(params, QStringLiteral("search_query")));
    if (amazonHosts().contains(host))
        return path == u"/s" && isNonBlank(parameter(params, QStringLiteral("k")));
    if (googleWebHosts.contains(host))
        return allowsGoogleWeb(path, params);
    if (host == googleMapsHost)
        return (path.isEmpty() || path == u"/" || path == u"/maps")
            && isNonBlank(firstOf(params, QStringLiteral("q"), QStringLiteral("query")));
    return false;
}

} // namespace quorvik::AssistantActionPolicy
