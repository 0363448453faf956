/*
 * Checks the records and conversions of the account code by themselves, with no service, keychain
 * or network. Raw bytes go in as a server or a saved item would give them, and the tests compare
 * the decoded value, the error or the encoded JSON that comes out. Tables cover the mapping from a
 * server reply to an AuthError, the text and log code of an error, and which saved sessions can be
 * decoded. The other tests cover the round trip of a session, the grant names, the server's user
 * and token replies and the request bodies. No state is shared between tests, so they can run in
 * any order.
 */
#include "Account/AuthRecords.h"

#include "support/TestEntry.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

namespace AuthRecordsTests {

using namespace quorvik;
using Kind = AuthError::Kind;

namespace {
// Bytes that do not parse, or that hold something other than an object, give an empty object. A
// broken encoder therefore shows up as a missing key in the comparison and not as a crash.
QJsonObject parse(const QByteArray& json)
{
    return QJsonDocument::fromJson(json).object();
}
} // namespace

class tst_AuthRecords : public QObject {
    Q_OBJECT
private slots:
    // The server-error mapping: each rule, its precedence, and where the text comes from.
    void errorMapping_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<AuthEndpoint>("endpoint");
        QTest::addColumn<AuthError>("expected");
        // The endpoint matters for a 400 that has a text but no known code: the same body means
        // wrong credentials for a password grant and a failed validation elsewhere.
        const auto pw = AuthEndpoint::passwordGrant;
        const auto gen = AuthEndpoint::general;
        // A known code settles the kind on either endpoint, and the text "x" is dropped because
        // this kind carries none.
        QTest::newRow("invalid_credentials code, general")
            << 400 << QByteArray("{\"error_code\":\"invalid_credentials\",\"msg\":\"x\"}") << gen
            << AuthError::of(Kind::invalidCredentials);
        QTest::newRow("invalid_credentials code, password")
            << 400 << QByteArray("{\"error_code\":\"invalid_credentials\"}") << pw
            << AuthError::of(Kind::invalidCredentials);
        QTest::newRow("400 msg only, password grant") << 400 << QByteArray("{\"msg\":\"Invalid Refresh Token\"}") << pw
                                                      << AuthError::of(Kind::invalidCredentials);
        // Same status and body as the row above, but the general endpoint keeps the server's text
        // for the user, capitals included.
        QTest::newRow("400 msg only, general") << 400 << QByteArray("{\"msg\":\"Invalid Refresh Token\"}") << gen
                                               << AuthError::validationFailed("Invalid Refresh Token");
        // A 401 alone does not mean wrong credentials. With no code or text to go by it stays a
        // server error.
        QTest::newRow("401 empty body, general") << 401 << QByteArray() << gen << AuthError::server(401, "");
        QTest::newRow("500 plain text") << 500 << QByteArray("upstream exploded") << gen
                                        << AuthError::server(500, "upstream exploded");
        // The "over_" code outranks the status, so a 503 becomes a rate limit. The text is passed
        // on in its own case.
        QTest::newRow("503 over_ code") << 503
                                        << QByteArray(
                                               "{\"error_code\":\"over_request_rate_limit\",\"message\":\"Slow Down\"}")
                                        << gen << AuthError::rateLimited("Slow Down");
        // Here the status alone makes it a rate limit, on the password endpoint too.
        QTest::newRow("429 empty body") << 429 << QByteArray() << pw << AuthError::rateLimited("");
        // With no error_code the code is read from "error", and it is matched without regard to
        // case.
        QTest::newRow("code in capitals") << 400 << QByteArray("{\"error\":\"EMAIL_NOT_CONFIRMED\"}") << gen
                                          << AuthError::of(Kind::emailNotConfirmed);
        // The text is matched without regard to case and before the status is looked at, so even a
        // 200 passed to the mapping gives this error.
        QTest::newRow("message decides, any status") << 200 << QByteArray("{\"message\":\"User Already Registered\"}")
                                                     << gen << AuthError::of(Kind::emailAlreadyRegistered);
        QTest::newRow("email_exists") << 422 << QByteArray("{\"error_code\":\"email_exists\"}") << gen
                                      << AuthError::of(Kind::emailAlreadyRegistered);
        // The code picks the kind, while error_description supplies the text shown to the user.
        QTest::newRow("weak_password keeps description")
            << 422 << QByteArray("{\"error_code\":\"weak_password\",\"error_description\":\"Use 8 Chars\"}") << gen
            << AuthError::weakPassword("Use 8 Chars");
        // No code at all: the wording of the message is what marks the password as weak.
        QTest::newRow("password should be") << 422 << QByteArray("{\"msg\":\"Password should be longer\"}") << gen
                                            << AuthError::weakPassword("Password should be longer");
        QTest::newRow("signups not allowed") << 403 << QByteArray("{\"msg\":\"Signups not allowed for this instance\"}")
                                             << gen << AuthError::of(Kind::signUpsDisabled);
        QTest::newRow("otp_expired") << 403 << QByteArray("{\"error_code\":\"otp_expired\"}") << gen
                                     << AuthError::of(Kind::invalidResetCode);
        // The kind a plain 400 with a text would get as well, here with a code present and the
        // text taken from "msg".
        QTest::newRow("email_address_invalid")
            << 400 << QByteArray("{\"error_code\":\"email_address_invalid\",\"msg\":\"Bad Address\"}") << gen
            << AuthError::validationFailed("Bad Address");
        // Both keys hold a string. Only otp_disabled leads to the reset-code error, so
        // invalid_grant must have been passed over.
        QTest::newRow("error_code wins over error")
            << 400 << QByteArray("{\"error\":\"invalid_grant\",\"error_code\":\"otp_disabled\"}") << gen
            << AuthError::of(Kind::invalidResetCode);
        // This row and the next fix the order of the text keys: error_description and message each
        // come before msg.
        QTest::newRow("description wins over msg")
            << 500 << QByteArray("{\"error_description\":\"D\",\"msg\":\"M\"}") << gen << AuthError::server(500, "D");
        QTest::newRow("message wins over msg")
            << 500 << QByteArray("{\"message\":\"Mess\",\"msg\":\"M\"}") << gen << AuthError::server(500, "Mess");
        // A number under "error" is not a usable code, and the object has no text, so the whole
        // body is shown as it came.
        QTest::newRow("numeric error: raw body decides")
            << 500 << QByteArray("{\"error\":5}") << gen << AuthError::server(500, "{\"error\":5}");
        QTest::newRow("numeric error, 429")
            << 429 << QByteArray("{\"error\":5}") << gen << AuthError::rateLimited("{\"error\":5}");
        // The code is a string this time but not a known one, and it does not serve as the text
        // either. The raw body is used again, so the detail is not lost.
        QTest::newRow("object without text: raw body") << 502 << QByteArray("{\"error\":\"bad_gateway\"}") << gen
                                                       << AuthError::server(502, "{\"error\":\"bad_gateway\"}");
        // Bytes that are not UTF-8 give an empty text, not one full of replacement characters.
        QTest::newRow("not UTF-8: empty text") << 500 << QByteArray("\xff\xfe") << gen << AuthError::server(500, "");
    }
    void errorMapping()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(AuthEndpoint, endpoint);
        QFETCH(AuthError, expected);
        const AuthError got = authError(status, body, endpoint);
        // Compared field by field, so a failure names the part that differs. For the kinds without
        // a payload the last two checks also prove that no server text or status slipped through.
        QCOMPARE(got.kind, expected.kind);
        QCOMPARE(got.message, expected.message);
        QCOMPARE(got.status, expected.status);
    }

    void descriptionsOfPayloadCases_data()
    {
        QTest::addColumn<AuthError>("error");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("code");
        // An empty text is replaced by a fixed sentence; the next row shows that a given text is
        // used untouched, with its spaces and capitals.
        QTest::newRow("weak, empty") << AuthError::weakPassword("") << "That password is too weak."
                                     << "weak_password";
        QTest::newRow("weak, given") << AuthError::weakPassword(" Too Short ") << " Too Short "
                                     << "weak_password";
        QTest::newRow("server 503") << AuthError::server(503, "down") << "Server error 503: down"
                                    << "http_503";
        // Server errors have no fallback sentence: with an empty text the description simply ends
        // after the colon and space. The log code holds the status but not the text.
        QTest::newRow("server 401 empty") << AuthError::server(401, "") << "Server error 401: "
                                          << "http_401";
        // Same parts as a server error, but another wording and an "upload_" prefix, so the two
        // can be told apart in a log.
        QTest::newRow("upload 413") << AuthError::uploadFailed(413, "big") << "Upload failed (413): big"
                                    << "upload_http_413";
        QTest::newRow("network, empty") << AuthError::network("") << "Network error: "
                                        << "network";
        QTest::newRow("rate, empty") << AuthError::rateLimited("") << "Too many attempts. Wait a minute and try again."
                                     << "rate_limited";
    }
    void descriptionsOfPayloadCases()
    {
        QFETCH(AuthError, error);
        QFETCH(QString, text);
        QFETCH(QString, code);
        QCOMPARE(error.description(), text);
        QCOMPARE(error.logCode(), code);
        // The wrapper has a status of its own, and its description must be that of the error
        // inside: the 400 does not appear in the text for any row.
        const RefreshHTTPFailure failure { 400, error };
        QCOMPARE(failure.description(), text);
    }

    // The saved session's JSON: exact keys out, the reading rules in.
    void storedSessionRoundTrip()
    {
        StoredSession bare { "a.b.c", "r1", "password", std::nullopt };
        // keys() gives the names in sorted order, whatever order they were written in. A missing
        // user leaves no key behind, not even one with null.
        QCOMPARE(parse(bare.encoded()).keys(), (QStringList { "accessToken", "refreshToken", "sessionGrant" }));
        QCOMPARE(StoredSession::decode(bare.encoded()).value(), bare);

        // Mixes the two kinds of nothing: the email is empty and the first name is absent. Only
        // the empty one gets a key, and after decoding both must be what they were, or the user
        // would compare unequal.
        AuthUser user { "u1", "", std::nullopt, "Lee", std::nullopt, "fox", std::nullopt };
        StoredSession full { "a.b.c", "r1", "oauth", user };
        const QJsonObject json = parse(full.encoded());
        QCOMPARE(json.value("user").toObject().keys(), (QStringList { "avatarPreset", "email", "id", "lastName" }));
        QCOMPARE(StoredSession::decode(full.encoded()).value(), full);

        AuthUser minimal { "u2", "x@y.z", {}, {}, {}, {}, {} };
        // Id and email are written even when all the optional fields are absent.
        QCOMPARE(minimal.toJson().keys(), (QStringList { "email", "id" }));
    }

    void storedSessionDecoding_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("decodes");
        // Unknown keys are ignored, and the grant may be any string at this stage; it is given a
        // meaning only later by sessionGrant().
        QTest::newRow("no user") << QByteArray(
            "{\"accessToken\":\"a\",\"refreshToken\":\"r\",\"sessionGrant\":\"x\",\"extra\":1}")
                                 << true;
        // For an optional part null counts as absent, as it does for firstName two rows on.
        QTest::newRow("user null") << QByteArray(
            "{\"accessToken\":\"a\",\"refreshToken\":\"r\",\"sessionGrant\":\"oauth\",\"user\":null}")
                                   << true;
        QTest::newRow("user with empty email") << QByteArray(
            "{\"accessToken\":\"a\",\"refreshToken\":\"r\",\"sessionGrant\":\"oauth\",\"user\":{\"id\":\"u\",\"email\":"
            "\"\"}}") << true;
        QTest::newRow("user firstName null") << QByteArray(
            "{\"accessToken\":\"a\",\"refreshToken\":\"r\",\"sessionGrant\":\"oauth\",\"user\":{\"id\":\"u\",\"email\":"
            "\"\",\"firstName\":null}}") << true;
        // A bad user makes the whole session fail to decode, although its tokens are fine. An
        // empty email is accepted, a missing one is not.
        QTest::newRow("user without email") << QByteArray(
            "{\"accessToken\":\"a\",\"refreshToken\":\"r\",\"sessionGrant\":\"oauth\",\"user\":{\"id\":\"u\"}}")
                                            << false;
        // An optional field may be missing or null, but a value of the wrong type is an error.
        QTest::newRow("user role a number") << QByteArray(
            "{\"accessToken\":\"a\",\"refreshToken\":\"r\",\"sessionGrant\":\"oauth\",\"user\":{\"id\":\"u\",\"email\":"
            "\"\",\"role\":3}}") << false;
        QTest::newRow("no sessionGrant") << QByteArray("{\"accessToken\":\"a\",\"refreshToken\":\"r\"}") << false;
        // For a required field null is as bad as a missing key.
        QTest::newRow("refreshToken null")
            << QByteArray("{\"accessToken\":\"a\",\"refreshToken\":null,\"sessionGrant\":\"oauth\"}") << false;
        QTest::newRow("not JSON") << QByteArray("a.b.c") << false;
        // Valid JSON, but only an object can be a session.
        QTest::newRow("array") << QByteArray("[]") << false;
    }
    void storedSessionDecoding()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, decodes);
        QCOMPARE(StoredSession::decode(json).has_value(), decodes);
    }

    void grantRawValues()
    {
        QCOMPARE(sessionGrant("oauth"), SessionGrant::oauth);
        QCOMPARE(sessionGrant("password"), SessionGrant::password);
        // Grant names must match exactly. An empty or differently cased name gives no grant,
        // unlike the error codes, where case does not matter.
        QVERIFY(!sessionGrant(""));
        QVERIFY(!sessionGrant("OAuth"));
        QCOMPARE(rawValue(SessionGrant::oauth), QStringLiteral("oauth"));
    }

    // Backend replies and the profile they give.
    void replies()
    {
        const auto onlyId
            = UserResponse::decode(QByteArray("{\"id\":\"u1\",\"email\":null,\"app_metadata\":{\"role\":\"admin\"}}"));
        QVERIFY(onlyId);
        // A null email is accepted in a reply and becomes "" in the profile, where the email is
        // not optional. The role is taken from app_metadata.
        QCOMPARE(authUser(*onlyId), (AuthUser { "u1", "", {}, {}, {}, {}, "admin" }));

        const auto full = UserResponse::decode(
            QByteArray("{\"id\":\"u2\",\"email\":\"e@x\",\"user_metadata\":{\"first_name\":\"\",\"last_name\":\"L\","
                       "\"avatar_url\":\"https://a/b.jpg\",\"avatar_preset\":\"p\",\"other\":1}}"));
        QVERIFY(full);
        // An empty first name stays a present, empty value. The unknown "other" key is skipped,
        // and without app_metadata there is no role.
        QCOMPARE(authUser(*full), (AuthUser { "u2", "e@x", "", "L", "https://a/b.jpg", "p", std::nullopt }));

        // The id is the one field a user reply cannot do without. The token reply below needs a
        // user as well, and an id is enough for it.
        QVERIFY(!UserResponse::decode(QByteArray("{\"email\":\"e@x\"}")));
        QVERIFY(!AuthResponse::decode(QByteArray("{\"access_token\":\"a\",\"refresh_token\":\"r\"}")));
        QVERIFY(AuthResponse::decode(
            QByteArray("{\"access_token\":\"a\",\"refresh_token\":\"r\",\"user\":{\"id\":\"u\"}}")));
        QVERIFY(!OAuthTokenResponse::decode(QByteArray("{\"access_token\":\"a\"}")));
        const auto missing = OAuthTokenResponse::decode(QByteArray("{\"access_token\":\"a\"}"));
        // The decoding error tells a key that is missing from one of the wrong type; here it is
        // refresh_token that is missing.
        QCOMPARE(missing.error().kind, DecodingError::Kind::keyNotFound);

        // The body is JSON and not a form, so the "+" must go out unchanged.
        QCOMPARE(refreshTokenBody("r+1"), QByteArray("{\"refresh_token\":\"r+1\"}"));
        // The server expects changed metadata inside a "data" object, and only the given keys are
        // put there.
        QCOMPARE(userMetadataBody({ { "first_name", "A" } }), QByteArray("{\"data\":{\"first_name\":\"A\"}}"));
    }
};

QUORVIK_TEST_GUILESS_MAIN(tst_AuthRecords)

} // namespace AuthRecordsTests

#include "tst_AuthRecords.moc"
