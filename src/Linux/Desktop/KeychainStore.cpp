// glib's headers use the word "signals", which Qt defines as a macro: they come first.
#include <libsecret/secret.h>

#include "Linux/Desktop/KeychainStore.h"

#include <QByteArray>
#include <QStringDecoder>

#include <memory>

namespace quorvik {

namespace {

// Generic-password items: a service and an account (the key) name each item.
const SecretSchema* genericPasswordSchema()
{
    static const SecretSchema schema = [] {
        SecretSchema s {};
        s.name = "com.quorvik.mac.GenericPassword";
        s.flags = SECRET_SCHEMA_NONE;
        s.attributes[0] = { "service", SECRET_SCHEMA_ATTRIBUTE_STRING };
        s.attributes[1] = { "account", SECRET_SCHEMA_ATTRIBUTE_STRING };
        s.attributes[2] = { nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING };
        return s;
    }();
    return &schema;
}

struct ErrorFree {
    void operator()(GError* e) const { g_error_free(e); }
};
struct TableUnref {
    void operator()(GHashTable* t) const { g_hash_table_unref(t); }
};
struct ValueUnref {
    void operator()(SecretValue* v) const { secret_value_unref(v); }
};
struct ItemListFree {
    void operator()(GList* items) const { g_list_free_full(items, g_object_unref); }
};
using ErrorPtr = std::unique_ptr<GError, ErrorFree>;
using TablePtr = std::unique_ptr<GHashTable, TableUnref>;
using ValuePtr = std::unique_ptr<SecretValue, ValueUnref>;

struct Attributes {
    QByteArray service;
    QByteArray account;
    TablePtr table;

    Attributes(const QString& s, const QString& a)
        : service(s.toUtf8())
        , account(a.toUtf8())
        , table(secret_attributes_build(
              genericPasswordSchema(), "service", service.constData(), "account", account.constData(), nullptr))
    {
    }
};

// The status a caller can act on: a refused or dismissed unlock is an access refusal,
// an absent Secret Service (no bus, nobody serving it) is "not available".
std::int32_t statusFor(const GError* error)
{
    if (!error)
        return KeychainStatus::internalComponent;
    if (error->domain == G_IO_ERROR) {
        if (error->code == G_IO_ERROR_CANCELLED)
            return KeychainStatus::userCanceled;
        return KeychainStatus::notAvailable;
    }
    if (error->domain == G_DBUS_ERROR) {
        switch (error->code) {
        case G_DBUS_ERROR_ACCESS_DENIED:
        case G_DBUS_ERROR_AUTH_FAILED:
            return KeychainStatus::authFailed;
        default:
            return KeychainStatus::notAvailable;
        }
    }
    if (error->domain == SECRET_ERROR) {
        switch (error->code) {
        case SECRET_ERROR_IS_LOCKED:
            return KeychainStatus::interactionNotAllowed;
        case SECRET_ERROR_NO_SUCH_OBJECT:
            return KeychainStatus::itemNotFound;
        default:
            return KeychainStatus::internalComponent;
        }
    }
    return KeychainStatus::internalComponent;
}

} // namespace

KeychainStore::KeychainStore(std::optional<QString> service)
    : m_service(service.value_or(QString::fromUtf8(defaultService)))
{
}

bool KeychainStore::setString(const QString& value, const QString& key)
{
    const Attributes attributes(m_service, key);
    const QByteArray bytes = value.toUtf8();
    const QByteArray label = (m_service + QStringLiteral(": ") + key).toUtf8();
    ValuePtr secret(secret_value_new(bytes.constData(), bytes.size(), "text/plain"));
    GError* raw = nullptr;
    // Storing replaces the item with the same attributes, or adds one to the default
    // collection (the login keyring, readable only while it is unlocked).
    const gboolean ok = secret_service_store_sync(nullptr, genericPasswordSchema(), attributes.table.get(),
        SECRET_COLLECTION_DEFAULT, label.constData(), secret.get(), nullptr, &raw);
    ErrorPtr error(raw);
    if (ok)
        return true;
    m_log.error(QStringLiteral("Keychain write failed for %1: OSStatus=%2"), key, statusFor(error.get()));
    return false;
}

KeychainReadResult KeychainStore::read(const QString& key)
{
    const Attributes attributes(m_service, key);
    GError* raw = nullptr;
    // A search rather than a lookup: a lookup whose unlock prompt is dismissed gives no
    // secret and no error, as if nothing matched. The search returns the matching item
    // still locked then, which is a refusal the user can retry.
    GList* items = secret_service_search_sync(nullptr, genericPasswordSchema(), attributes.table.get(),
        SecretSearchFlags(SECRET_SEARCH_UNLOCK | SECRET_SEARCH_LOAD_SECRETS), nullptr, &raw);
    ErrorPtr error(raw);
    const std::unique_ptr<GList, ItemListFree> found(items);
    if (error) {
        const std::int32_t status = statusFor(error.get());
        if (status == KeychainStatus::itemNotFound)
            return KeychainReadResult::notFound();
        m_log.error(QStringLiteral("Keychain read failed for %1: OSStatus=%2"), key, status);
        return KeychainReadResult::failed(status);
    }
    if (!found)
        return KeychainReadResult::notFound();
    SecretItem* item = SECRET_ITEM(found->data);
    if (secret_item_get_locked(item)) {
        m_log.error(QStringLiteral("Keychain read failed for %1: OSStatus=%2"), key, KeychainStatus::userCanceled);
        return KeychainReadResult::failed(KeychainStatus::userCanceled);
    }
    ValuePtr secret(secret_item_get_secret(item));
    if (!secret) {
        m_log.error(QStringLiteral("Keychain read failed for %1: OSStatus=%2"), key, KeychainStatus::internalComponent);
        return KeychainReadResult::failed(KeychainStatus::internalComponent);
    }

    gsize length = 0;
    const gchar* data = secret_value_get(secret.get(), &length);
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(QByteArrayView(data, qsizetype(length)));
    if (!data || decoder.hasError()) {
        m_log.error(QStringLiteral("Keychain read failed for %1: item is not UTF-8 text"), key);
        return KeychainReadResult::failed(KeychainStatus::decode);
    }
    return KeychainReadResult::found(std::move(text));
}

void KeychainStore::remove(const QString& key)
{
    const Attributes attributes(m_service, key);
    GError* raw = nullptr;
    secret_service_clear_sync(nullptr, genericPasswordSchema(), attributes.table.get(), nullptr, &raw);
    ErrorPtr error(raw); // a missing item or a failed delete is nobody's concern
}

} // namespace quorvik
