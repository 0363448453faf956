#pragma once

#include <QString>
#include <QUrl>

#include <optional>

namespace quorvik::PasteWebHost {

// The lower-case host of an http or https address, as encoded; no port, no path.
std::optional<QString> host(const QUrl& url);

} // namespace quorvik::PasteWebHost
