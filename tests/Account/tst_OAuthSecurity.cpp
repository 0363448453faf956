// The pure pieces of the browser sign-in: PKCE, the state, the sign-in page's address
// and the token requests' form bodies.
#include "Account/OAuthAuthorizationRequest.h"
#include "Account/OAuthFormEncoding.h"
#include "Account/OAuthSecurity.h"

#include "support/TestEntry.h"

#include <QRegularExpression>
#include <QSet>
#include <QTest>
#include <QUrlQuery>

namespace OAuthSecurityTests {

using namespace quorvik;

namespace {

// Accepts the base64url alphabet without the padding sign. Empty text passes as well, so callers
// check the length separately.
bool isURLSafe(const QString& text)
{
    static const QRegularExpression alphabet(QStringLiteral("^[A-Za-z0-9_-]*$"));
    return alphabet.match(text).hasMatch();
}

// Only the endpoint varies. The state and the challenge contain - and _, which have to reach the
// address unescaped.
OAuthAuthorizationRequest request(const QString& endpoint)
{
    return { QUrl(endpoint), QStringLiteral("client-1"), QUrl(QStringLiteral("http://127.0.0.1:45821/oauth/callback")),
        QStringLiteral("st_ate-1"), QStringLiteral("chal-lenge") };
}

} // namespace

class tst_OAuthSecurity : public QObject {
    Q_OBJECT
private slots:
    // RFC 7636, appendix B.
    void theRFCExample()
    {
        // The challenge is the SHA-256 of the verifier's text in base64url without padding.
        QCOMPARE(OAuthSecurity::challenge(QStringLiteral("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk")),
            QStringLiteral("E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM"));
    }

    void base64URL_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("encoded");
        QTest::newRow("empty") << QByteArray() << QString();
        // The 24 bits split into 62, 63, 62 and 63, the two values where base64url differs from
        // plain base64, which would give +/+/.
        QTest::newRow("plus and slash replaced") << QByteArray("\xfb\xff\xbf", 3) << QStringLiteral("-_-_");
        // One byte fills two characters: six set bits give _, and the remaining two, padded with
        // zeros to 48, give w. The usual == is left out.
        QTest::newRow("padding removed") << QByteArray("\xff", 1) << QStringLiteral("_w");
        QTest::newRow("two bytes") << QByteArray("ab") << QStringLiteral("YWI");
    }
    void base64URL()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, encoded);
        QCOMPARE(OAuthSecurity::base64URLEncoded(bytes), encoded);
    }

    void randomValues()
    {
        QSet<QString> seen;
        for (int i = 0; i < 50; ++i) {
            const QString state = OAuthSecurity::makeState();
            // 43 characters are what 32 bytes take: 256 bits at six per character, rounded up,
            // without padding.
            QCOMPARE(state.size(), 43);
            QVERIFY2(isURLSafe(state), qPrintable(state));
            seen.insert(state);

            const OAuthPKCEPair pair = OAuthSecurity::makePKCEPair();
            QCOMPARE(pair.verifier.size(), 64);
            QCOMPARE(pair.challenge.size(), 43);
            QVERIFY(isURLSafe(pair.verifier) && isURLSafe(pair.challenge));
            // The two halves must belong together, since the server recomputes the challenge from
            // the verifier.
            QCOMPARE(pair.challenge, OAuthSecurity::challenge(pair.verifier));
            seen.insert(pair.verifier);
        }
        // 50 states and 50 verifiers; any repeat would make the set smaller. The challenges are
        // left out because they follow from the verifiers.
        QCOMPARE(seen.size(), 100);
    }

    // Exactly seven items in a fixed order; whatever query the endpoint had is gone.
    void theAuthorizationURL_data()
    {
        QTest::addColumn<QString>("endpoint");
        QTest::addColumn<QString>("url");
        // Colons and slashes are legal in a query and stay as they are, while the space in the
        // scope becomes %20 and not a plus.
        const QString items = QStringLiteral(
            "?response_type=code&client_id=client-1&redirect_uri=http://127.0.0.1:45821/oauth/callback"
            "&state=st_ate-1&code_challenge=chal-lenge&code_challenge_method=S256&scope=email%20profile");
        QTest::newRow("plain") << "https://site.test/oauth/authorize"
                               << "https://site.test/oauth/authorize" + items;
        // The old state must not survive next to the new one, or the address would carry two.
        QTest::newRow("with a query") << "https://site.test/oauth/authorize?prompt=none&state=old"
                                      << "https://site.test/oauth/authorize" + items;
        QTest::newRow("with a port and a path") << "https://site.test:8443/app/oauth/authorize"
                                                << "https://site.test:8443/app/oauth/authorize" + items;
    }
    void theAuthorizationURL()
    {
        QFETCH(QString, endpoint);
        QFETCH(QString, url);
        const auto made = request(endpoint).url();
        QVERIFY(made);
        QCOMPARE(made->toString(QUrl::FullyEncoded), url);
    }

    void valuesThatNeedEscapingInTheURL()
    {
        OAuthAuthorizationRequest r = request(QStringLiteral("https://site.test/a"));
        r.clientID = QStringLiteral("a&b=c+d e");
        const auto made = r.url();
        QVERIFY(made);
        // The closing & in the expected text shows that the value ends there. The plus has to be
        // escaped because form decoding would read it as a space.
        QVERIFY(made->toString(QUrl::FullyEncoded).contains(QStringLiteral("client_id=a%26b%3Dc%2Bd%20e&")));
        QCOMPARE(QUrlQuery(*made).queryItemValue(QStringLiteral("client_id"), QUrl::FullyDecoded), r.clientID);
    }

    void noURLWithoutAnEndpoint()
    {
        QVERIFY(!request(QString()).url());
        // The bracket of the IPv6 address is never closed, so QUrl holds an invalid address; that
        // gives no URL, just like the empty one.
        QVERIFY(!request(QStringLiteral("http://[::1")).url());
    }

    // Ordered by name whatever order the fields were given in.
    void theFormBodyIsOrderedByName()
    {
        // The two maps are filled in different orders but must give the same bytes: client_id,
        // grant_type, refresh_token.
        QMap<QString, QString> one;
        one.insert(QStringLiteral("refresh_token"), QStringLiteral("r-1"));
        one.insert(QStringLiteral("grant_type"), QStringLiteral("refresh_token"));
        one.insert(QStringLiteral("client_id"), QStringLiteral("c-1"));
        QMap<QString, QString> two;
        two.insert(QStringLiteral("client_id"), QStringLiteral("c-1"));
        two.insert(QStringLiteral("refresh_token"), QStringLiteral("r-1"));
        two.insert(QStringLiteral("grant_type"), QStringLiteral("refresh_token"));
        const QByteArray expected("client_id=c-1&grant_type=refresh_token&refresh_token=r-1");
        QCOMPARE(OAuthFormEncoding::encode(one), expected);
        QCOMPARE(OAuthFormEncoding::encode(two), expected);
        // No fields give an empty body, with no stray separator.
        QCOMPARE(OAuthFormEncoding::encode({}), QByteArray());
    }

    // A value with the separators, a plus and a space reads back as itself, as one field.
    void theFormBodyRoundTrips()
    {
        QMap<QString, QString> fields;
        fields.insert(QStringLiteral("code"), QStringLiteral("a&b=c+d e/f:g"));
        fields.insert(QStringLiteral("redirect_uri"), QStringLiteral("http://127.0.0.1:45821/oauth/callback"));
        const QByteArray body = OAuthFormEncoding::encode(fields);
        QCOMPARE(body, QByteArray("code=a%26b%3Dc%2Bd%20e/f:g&redirect_uri=http://127.0.0.1:45821/oauth/callback"));
        // Latin-1 is enough here, since the encoded body is plain ASCII.
        const QUrlQuery decoded(QString::fromLatin1(body));
        // Two items and not three: the & inside the code was not taken for a separator.
        QCOMPARE(decoded.queryItems().size(), 2);
        QCOMPARE(decoded.queryItemValue(QStringLiteral("code"), QUrl::FullyDecoded), fields.value("code"));
    }
};

QUORVIK_TEST_GUILESS_MAIN(tst_OAuthSecurity)

} // namespace OAuthSecurityTests

#include "tst_OAuthSecurity.moc"
