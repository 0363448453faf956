#pragma once

#include <QSet>
#include <QString>
#include <QUrl>

namespace quorvik::AssistantActionPolicy {

// The only pages an assistant action may open: a YouTube search, an Amazon product
// search, and a Google Maps search or place, over https on an exact host with an exact
// path and a non-blank search term. Everything else is refused. Pure; any thread.
bool allows(const QUrl& url);

const QSet<QString>& youtubeHosts();
const QSet<QString>& amazonHosts();

} // namespace quorvik::AssistantActionPolicy
