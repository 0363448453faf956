/*
 * Checks which URLs the action policy and the plain-web check let through. Each row holds one URL
 * with the answer expected from both, so it shows where the narrow action rule and the wider
 * source rule part. An action needs https, a listed host without a port, an expected path and a
 * search term that is not blank. A source needs only http or https, a host and no user part.
 */
#include "Assistant/AssistantActionPolicy.h"
#include "Assistant/SafeWebURL.h"

#include "support/TestEntry.h"

#include <QTest>

namespace AssistantActionPolicyTests {

using namespace quorvik;

// Both gates over one table: the action policy (what an action may open) and the
// plain-web check (what a source link may open).
class tst_AssistantActionPolicy : public QObject {
    Q_OBJECT
private slots:
    void gates_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("action");
        QTest::addColumn<bool>("source");
        // YouTube
        QTest::newRow("youtube search") << "https://www.youtube.com/results?search_query=cats" << true << true;
        // Scheme and host are compared without regard to case, while the path is not, as the
        // RESULTS row below shows.
        QTest::newRow("youtube capitals") << "HTTPS://WWW.YOUTUBE.COM/results?search_query=cats" << true << true;
        QTest::newRow("youtube m.") << "https://m.youtube.com/results?search_query=cats" << true << true;
        // %72 is an encoded "r", so the path has to be decoded before it is compared with
        // /results.
        QTest::newRow("youtube encoded path") << "https://www.youtube.com/%72esults?search_query=cats" << true << true;
        QTest::newRow("youtube path capitals") << "https://www.youtube.com/RESULTS?search_query=cats" << false << true;
        // The term decodes to two spaces, which counts as blank and so as no term.
        QTest::newRow("youtube encoded spaces")
            << "https://www.youtube.com/results?search_query=%20%20" << false << true;
        // A plus is not turned into a space here. It stays a literal "+", which is a term that is
        // not blank.
        QTest::newRow("youtube plus is a term") << "https://www.youtube.com/results?search_query=+" << true << true;
        QTest::newRow("youtube no term") << "https://www.youtube.com/results" << false << true;
        QTest::newRow("youtube http") << "http://www.youtube.com/results?search_query=cats" << false << true;
        // Any explicit port is refused for an action, even 443, which is the https default.
        QTest::newRow("youtube :443") << "https://www.youtube.com:443/results?search_query=cats" << false << true;
        QTest::newRow("youtube :8443") << "https://www.youtube.com:8443/results?search_query=cats" << false << true;
        // The "@" alone is enough for both gates to refuse, although the user name before it is
        // empty.
        QTest::newRow("youtube empty user") << "https://@www.youtube.com/results?search_query=cats" << false << false;
        QTest::newRow("youtube user") << "https://me@www.youtube.com/results?search_query=cats" << false << false;
        QTest::newRow("youtube empty password")
            << "https://me:@www.youtube.com/results?search_query=cats" << false << false;
        // The trailing dot makes the host a different string from the listed one, and hosts must
        // match exactly.
        QTest::newRow("youtube trailing dot") << "https://www.youtube.com./results?search_query=cats" << false << true;
        QTest::newRow("youtube subdomain") << "https://music.youtube.com/results?search_query=cats" << false << true;
        // The listed name is only the front of this host, so a prefix comparison would wrongly
        // allow it as an action.
        QTest::newRow("youtube lookalike")
            << "https://youtube.com.evil.example/results?search_query=cats" << false << true;
        // Amazon
        QTest::newRow("amazon") << "https://www.amazon.co.uk/s?k=kettle" << true << true;
        QTest::newRow("amazon bare .de") << "https://amazon.de/s?k=kettle" << true << true;
        QTest::newRow("amazon encoded term") << "https://www.amazon.com/s?k=usb%20cable" << true << true;
        QTest::newRow("amazon K") << "https://www.amazon.com/s?K=kettle" << true << true;
        // A k without an equals sign is passed over and the next k supplies the term. In the row
        // below, k= already counts as the term, and since it is empty the later k=kettle does not
        // help.
        QTest::newRow("amazon bare k then k") << "https://www.amazon.com/s?k&k=kettle" << true << true;
        QTest::newRow("amazon k= then k") << "https://www.amazon.com/s?k=&k=kettle" << false << true;
        QTest::newRow("amazon encoded name") << "https://www.amazon.com/s?%6B=kettle" << true << true;
        // %3D decodes to "=", which makes the name "k=" and not k. Names are split off at the
        // literal "=" before they are decoded.
        QTest::newRow("amazon encoded = in the name") << "https://www.amazon.com/s?k%3D=kettle" << false << true;
        // %26 is an encoded "&" and belongs to the value, so the term is "a&b".
        QTest::newRow("amazon encoded & in the term") << "https://www.amazon.com/s?k=a%26b" << true << true;
        // The query must be split before it is decoded. Decoding first would give x=a&k=kettle and
        // invent a k that the URL does not have.
        QTest::newRow("amazon term after an encoded &") << "https://www.amazon.com/s?x=a%26k=kettle" << false << true;
        QTest::newRow("amazon wrong path") << "https://www.amazon.com/dp/B000?k=kettle" << false << true;
        QTest::newRow("amazon other storefront") << "https://www.amazon.fr/s?k=kettle" << false << true;
        // Google on its main web host
        QTest::newRow("google /maps q") << "https://www.google.com/maps?q=Berlin" << true << true;
        QTest::newRow("google /maps query") << "https://google.com/maps?query=Berlin" << true << true;
        QTest::newRow("google /maps no term") << "https://www.google.com/maps" << false << true;
        // Here the term is the rest of the path after /maps/search/, so no query is needed.
        QTest::newRow("google place") << "https://www.google.com/maps/search/Berlin+Zoo" << true << true;
        QTest::newRow("google prefix alone") << "https://www.google.com/maps/search/" << false << true;
        // With nothing after the prefix, the term has to come from query, and then only together
        // with api=1. The rows below vary one part at a time: the slash, a missing api and another
        // api value.
        QTest::newRow("google api=1 no term") << "https://www.google.com/maps/search/?api=1" << false << true;
        QTest::newRow("google api=1 query") << "https://www.google.com/maps/search/?api=1&query=Zoo" << true << true;
        QTest::newRow("google api=1 no slash") << "https://www.google.com/maps/search?api=1&query=Zoo" << true << true;
        QTest::newRow("google query without api") << "https://www.google.com/maps/search/?query=Zoo" << false << true;
        QTest::newRow("google api=2") << "https://www.google.com/maps/search/?api=2&query=Zoo" << false << true;
        QTest::newRow("google web search") << "https://www.google.com/search?q=cats" << false << true;
        // Google's maps host
        QTest::newRow("maps host /") << "https://maps.google.com/?q=Berlin" << true << true;
        // An empty path is treated like "/".
        QTest::newRow("maps host empty path") << "https://maps.google.com?q=Berlin" << true << true;
        QTest::newRow("maps host /maps query") << "https://maps.google.com/maps?query=Berlin" << true << true;
        // Only the exact paths count on this host. A longer path below /maps is refused even with
        // a term.
        QTest::newRow("maps host longer path") << "https://maps.google.com/maps/place?q=Berlin" << false << true;
        QTest::newRow("maps host no term") << "https://maps.google.com/" << false << true;
        // Anything else
        QTest::newRow("other host") << "https://quorvik.example/results?search_query=x" << false << true;
        QTest::newRow("http source") << "http://quorvik.example/a" << false << true;
        // Unlike an action, a source may name a port.
        QTest::newRow("source with port") << "https://quorvik.example:8080/a?b" << false << true;
        QTest::newRow("javascript") << "javascript:alert(1)" << false << false;
        QTest::newRow("file") << "file:///etc/passwd" << false << false;
        QTest::newRow("data") << "data:text/html,<b>x</b>" << false << false;
        QTest::newRow("bare path") << "/results?search_query=cats" << false << false;
        // Three slashes leave the host empty, which both gates refuse although the scheme is
        // https.
        QTest::newRow("no host") << "https:///results" << false << false;
        QTest::newRow("empty") << "" << false << false;
    }
    void gates()
    {
        QFETCH(QString, url);
        QFETCH(bool, action);
        QFETCH(bool, source);
        const QUrl parsed(url);
        QCOMPARE(AssistantActionPolicy::allows(parsed), action);
        QCOMPARE(SafeWebURL::isValid(parsed), source);
    }

    // Pins the table sizes, so adding or removing a host also needs a change here. QUrl reports
    // hosts in lower case, so an Amazon entry with capitals could not equal the host of a parsed
    // URL.
    void hostTables()
    {
        QCOMPARE(AssistantActionPolicy::youtubeHosts().size(), 3);
        QCOMPARE(AssistantActionPolicy::amazonHosts().size(), 12);
        for (const QString& host : AssistantActionPolicy::amazonHosts())
            QCOMPARE(host, host.toLower());
    }
};

QUORVIK_TEST_GUILESS_MAIN(tst_AssistantActionPolicy)

} // namespace AssistantActionPolicyTests

#include "tst_AssistantActionPolicy.moc"
