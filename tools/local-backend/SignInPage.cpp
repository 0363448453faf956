/*
 * Builds the two HTML pages of the sign-in, the question and the error, as complete UTF-8
 * documents. Both fill a body template with escaped values and pass it to one shared frame, which
 * adds the head and the style.
 */
#include "SignInPage.h"

namespace quorvik::localbackend::SignInPage {

namespace {

const char* const style = "<style>body{font-family:sans-serif;max-width:28em;margin:4em auto;padding:0 1em;"
                          "color:#222}button{font-size:1em;padding:.6em 1.2em;margin-right:.5em}"
                          "p.small{color:#666;font-size:.9em}</style>";

// Only the title is escaped here. The body goes in as markup, so a caller must escape each outside
// value before putting it there.
QByteArray framed(const QString& title, const QString& body)
{
    return "<!doctype html><html lang=\"en\"><head><meta charset=\"utf-8\"><title>" + title.toHtmlEscaped().toUtf8()
        + "</title>" + style + "</head><body>" + body.toUtf8() + "</body></html>";
}

} // namespace

QByteArray page(const QString& requestID, const QString& name, const QString& email)
{
    // The two buttons share the name "decision", and a browser posts only the one pressed, so the
    // form sends the request's id with either "allow" or "deny". The single `arg` call with three
    // values fills the places in one pass: a name that contains "%2" is shown as typed, where
    // chained calls would replace it. The escaping covers double quotes too, which keeps the id
    // inside its quoted attribute.
    const QString body = QStringLiteral("<h1>Sign in to Quorvik</h1>"
                                        "<p>This is the local backend on this computer. It signs you in as:</p>"
                                        "<p><strong>%1</strong><br>%2</p>"
                                        "<form method=\"post\" action=\"/oauth/authorize\">"
                                        "<input type=\"hidden\" name=\"request\" value=\"%3\">"
                                        "<button type=\"submit\" name=\"decision\" value=\"allow\">Sign in</button>"
                                        "<button type=\"submit\" name=\"decision\" value=\"deny\">Cancel</button>"
                                        "</form>"
                                        "<p class=\"small\">Transcription here is PocketSphinx on this computer: "
                                        "English only, and less accurate than a hosted service.</p>")
                             .arg(name.toHtmlEscaped(), email.toHtmlEscaped(), requestID.toHtmlEscaped());
    return framed(QStringLiteral("Sign in to Quorvik"), body);
}

QByteArray problem(const QString& message)
{
    return framed(QStringLiteral("Sign-in problem"),
        QStringLiteral("<h1>Sign-in problem</h1><p>%1</p>").arg(message.toHtmlEscaped()));
}

} // namespace quorvik::localbackend::SignInPage
