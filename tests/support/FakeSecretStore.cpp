#include "support/FakeSecretStore.h"

namespace quorvik::test {

bool FakeSecretStore::setString(const QString& value, const QString& key)
{
    calls << QStringLiteral("set:") + key;
    if (failingWrites.contains(key))
        return false;
    items.insert(key, value);
    return true;
}

KeychainReadResult FakeSecretStore::read(const QString& key)
{
    calls << QStringLiteral("read:") + key;
    if (readFailures.contains(key))
        return KeychainReadResult::failed(readFailures.value(key));
    if (!items.contains(key))
        return KeychainReadResult::notFound();
    return KeychainReadResult::found(items.value(key));
}

void FakeSecretStore::remove(const QString& key)
{
    calls << QStringLiteral("remove:") + key;
    items.remove(key);
}

} // namespace quorvik::test
