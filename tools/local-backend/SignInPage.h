#pragma once

#include <QByteArray>
#include <QString>

namespace quorvik::localbackend {

// The website's sign-in page: plain HTML, no script. One form posts the request's
// id back with the user's decision; everything shown is escaped.
namespace SignInPage {

QByteArray page(const QString& requestID, const QString& name, const QString& email);
QByteArray problem(const QString& message);

} // namespace SignInPage
} // namespace quorvik::localbackend
