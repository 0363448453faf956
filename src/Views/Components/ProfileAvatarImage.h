#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QImage>
#include <QPointer>
#include <QUrl>

namespace quorvik {

class BackendHTTP;

// An uploaded avatar image, fetched through the backend's HTTP layer and decoded by
// QImageReader (so its allocation limit holds). Only an address `isFetchable` allows
// is asked for; an answer other than 200, a body over `maxBytes`, a transport failure
// or an image that does not decode gives a null image, and the initials stay.
namespace ProfileAvatarImage {

inline constexpr qint64 maxBytes = 5 * 1024 * 1024;
// The side the decoded image is kept at, at most: an avatar is shown small.
inline constexpr int keptSide = 256;

// An https address with a host and no user info; plain http only to a loopback host,
// as the HTTP layer allows it.
bool isFetchable(const QUrl& url);

// The image in `bytes`, scaled down to fit `keptSide`, or a null image; one that
// declares more pixels than QImageReader's allocation limit allows is refused.
QImage decode(const QByteArray& bytes);

// Fetches and decodes; a null image on any failure. An earlier success for the same
// address is answered from memory. Main thread.
[[nodiscard]] QCoro::Task<QImage> load(QPointer<BackendHTTP> http, QUrl url);

// Forgets the remembered images (tests).
void clearCache();

} // namespace ProfileAvatarImage

} // namespace quorvik
