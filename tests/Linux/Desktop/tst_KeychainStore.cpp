// Runs against the gnome-keyring of the test environment's D-Bus session.
#include <libsecret/secret.h>

#include "Linux/Desktop/KeychainStore.h"
#include "support/LogCapture.h"
#include "support/TestEntry.h"

#include <QTest>
#include <QUuid>

namespace KeychainStoreTests {

using namespace quorvik;
using namespace quorvik::test;

namespace {

// The item layout written out a second time, so that the helpers look at the keyring independently
// of the store. The flags stay zero, which makes libsecret match the schema name too: items saved
// under another name would not be counted.
const SecretSchema* schema()
{
    // Static because the callers get a pointer to it. Starting from a zeroed struct also leaves a
    // null name after the two attributes, which marks the end of the list.
    static const SecretSchema s = [] {
        SecretSchema x {};
        x.name = "com.quorvik.mac.GenericPassword";
        x.attributes[0] = { "service", SECRET_SCHEMA_ATTRIBUTE_STRING };
        x.attributes[1] = { "account", SECRET_SCHEMA_ATTRIBUTE_STRING };
        return x;
    }();
    return &s;
}

// The items the keyring holds for a service and key, seen from outside the store.
int itemCount(const QString& service, const QString& key)
{
    const QByteArray s = service.toUtf8(), a = key.toUtf8();
    // The arguments are pairs of name and value, and the closing nullptr is what ends them.
    GHashTable* attributes
        = secret_attributes_build(schema(), "service", s.constData(), "account", a.constData(), nullptr);
    GError* error = nullptr;
    // SECRET_SEARCH_ALL is what makes this a count: without it the search returns only the first
    // match, and a duplicate would go unnoticed.
    GList* items = secret_service_search_sync(nullptr, schema(), attributes, SECRET_SEARCH_ALL, nullptr, &error);
    g_hash_table_unref(attributes);
    if (error) {
        g_error_free(error);
        // Kept apart from zero, so that a failed search cannot pass for an empty keyring.
        return -1;
    }
    const int n = int(g_list_length(items));
    // Both the list and the references to its items belong to the caller, and this gives back
    // both.
    g_list_free_full(items, g_object_unref);
    return n;
}

// Puts raw bytes under a key, bypassing the store.
bool storeBytes(const QString& service, const QString& key, const QByteArray& bytes)
{
    const QByteArray s = service.toUtf8(), a = key.toUtf8();
    // The length is passed along, so zero bytes inside the data are kept.
    SecretValue* value = secret_value_new(bytes.constData(), bytes.size(), "application/octet-stream");
    GHashTable* attributes
        = secret_attributes_build(schema(), "service", s.constData(), "account", a.constData(), nullptr);
    GError* error = nullptr;
    // Uses the same schema and attributes as the count above, so the store's own read comes upon
    // this item.
    const bool ok = secret_service_store_sync(
        nullptr, schema(), attributes, SECRET_COLLECTION_DEFAULT, "test", value, nullptr, &error);
    g_hash_table_unref(attributes);
    secret_value_unref(value);
    if (error)
        g_error_free(error);
    return ok;
}

} // namespace

class tst_KeychainStore : public QObject {
    Q_OBJECT
    // Each run uses keys of its own, so reruns and parallel runs never meet.
    QString m_prefix = QUuid::createUuid().toString(QUuid::WithoutBraces) + QLatin1Char('.');
    // The prefix is made once per test object, so the same name gives the same key throughout a
    // run.
    QString key(const char* name) const { return m_prefix + QString::fromLatin1(name); }

private slots:
    // Items are found by service name, so a different default would no longer reach those already
    // saved.
    void defaultServiceName() { QCOMPARE(KeychainStore().service(), QStringLiteral("com.quorvik.mac")); }

    void writeAddsThenReplaces()
    {
        KeychainStore store;
        const QString k = key("session");
        QCOMPARE(store.read(k), KeychainReadResult::notFound());
        // Quotes, the signs + / = and a letter outside ASCII have to come back unchanged.
        QVERIFY(store.setString(QStringLiteral("{\"a\":\"x+y/z=\"} é"), k));
        QCOMPARE(store.read(k), KeychainReadResult::found(QStringLiteral("{\"a\":\"x+y/z=\"} é")));
        QVERIFY(store.setString(QStringLiteral("second"), k));
        QCOMPARE(store.read(k), KeychainReadResult::found(QStringLiteral("second")));
        // A read cannot tell a replaced item from a second one beside it; the count can.
        QCOMPARE(itemCount(store.service(), k), 1);
        store.remove(k);
        QCOMPARE(store.read(k), KeychainReadResult::notFound());
        QCOMPARE(itemCount(store.service(), k), 0);
    }

    void itemsBelongToTheirService()
    {
        KeychainStore ours;
        KeychainStore other(QStringLiteral("com.quorvik.other"));
        const QString k = key("shared-name");
        QVERIFY(ours.setString(QStringLiteral("mine"), k));
        QCOMPARE(other.read(k), KeychainReadResult::notFound());
        // Removing the same key under the other service must not touch ours.
        other.remove(k);
        QCOMPARE(ours.read(k), KeychainReadResult::found(QStringLiteral("mine")));
        ours.remove(k);
    }

    void missingItemsAreQuiet()
    {
        KeychainStore store;
        // A missing key is an ordinary answer for both read and remove, so neither may log
        // anything.
        const LogCapture log;
        QCOMPARE(store.read(key("never-written")), KeychainReadResult::notFound());
        store.remove(key("never-written"));
        QCOMPARE(log.tagged(QStringLiteral("keychain")), QStringList());
    }

    void bytesThatAreNotTextFail()
    {
        KeychainStore store;
        const QString k = key("binary");
        // The byte 0xff does not occur in UTF-8. The length is given because the third byte is
        // zero, where a plain C string would end after two.
        QVERIFY(storeBytes(store.service(), k, QByteArray("\xff\xfe\x00\x41", 4)));
        const LogCapture log;
        QCOMPARE(store.read(k), KeychainReadResult::failed(KeychainStatus::decode));
        // The whole list is compared: exactly one line, which names the key but shows none of the
        // stored bytes.
        QCOMPARE(log.tagged(QStringLiteral("keychain")),
            QStringList { QStringLiteral("keychain: Keychain read failed for %1: item is not UTF-8 text").arg(k) });
        store.remove(k);
    }
};

QUORVIK_TEST_GUILESS_MAIN(tst_KeychainStore)

} // namespace KeychainStoreTests

#include "tst_KeychainStore.moc"
