#include "Views/Components/ProfileAvatarImage.h"

#include "Backend/BackendHTTP.h"
#include "Config/AppConstants.h"

#include <QBuffer>
#include <QHash>
#include <QImageReader>

#include <chrono>
#include <memory>

namespace quorvik::ProfileAvatarImage {

namespace {

constexpr int cacheEntries = 16;

QHash<QUrl, QImage>& cache()
{
    static QHash<QUrl, QImage> images;
    return images;
}

} // namespace

bool isFetchable(const QUrl& url)
{
    return url.isValid() && !url.host().isEmpty() && url.userInfo().isEmpty()
        && (url.scheme() == QLatin1String("https")
            || (url.scheme() == QLatin1String("http") && AppConstants::isLoopbackHost(url.host())));
}

QImage decode(const QByteArray& bytes)
{
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    // Scaled reading would allocate less than the whole image; the reader's limit on
    // what one image may take still holds for the image the file declares.
    const qint64 limit = qint64(QImageReader::allocationLimit()) * 1024 * 1024;
    if (size.isValid() && limit > 0 && qint64(size.width()) * size.height() * 4 > limit)
        return {};
    // Only ever down: the shorter side ends at keptSide.
    if (size.isValid() && size.width() > keptSide && size.height() > keptSide)
        reader.setScaledSize(size.scaled(keptSide, keptSide, Qt::KeepAspectRatioByExpanding));
    QImage image = reader.read();
    if (image.isNull())
        return {};
    if (image.width() > keptSide && image.height() > keptSide)
        image = image.scaled(keptSide, keptSide, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

QCoro::Task<QImage> load(QPointer<BackendHTTP> http, QUrl url)
{
    if (!http || !isFetchable(url))
        co_return QImage();
    if (const auto found = cache().constFind(url); found != cache().cend()) {
        QImage image = *found;
        co_return image;
    }

    struct Received {
        QByteArray body;
        bool refused = false;
    };
    auto received = std::make_shared<Received>();
    HttpBodySink sink;
    sink.onHead = [received](const HttpAnswer& head) {
        bool known = false;
        const qint64 length = head.header("Content-Length").toLongLong(&known);
        if (head.status != 200 || (known && length > maxBytes)) {
            received->refused = true;
            return false;
        }
        return true;
    };
    sink.onData = [received](const QByteArray& piece) {
        if (received->body.size() + piece.size() > maxBytes) {
            received->refused = true;
            received->body.clear();
            return false;
        }
        received->body += piece;
        return true;
    };
    auto request = HttpRequest::get(url).withTimeout(std::chrono::seconds(30));
    auto transfer = http->download(std::move(request), std::move(sink));
    const HttpResult result = co_await transfer;
    if (!result || received->refused || result->status != 200)
        co_return QImage();
    QImage image = decode(received->body);
    if (image.isNull())
        co_return QImage();
    if (cache().size() >= cacheEntries)
        cache().clear();
    cache().insert(url, image);
    co_return image;
}

void clearCache()
{
    cache().clear();
}

} // namespace quorvik::ProfileAvatarImage
