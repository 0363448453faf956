#pragma once

#include "Account/SecretStore.h"

#include <QHash>
#include <QString>
#include <QStringList>

namespace quorvik::test {

// An in-memory keychain: items by key, scripted read and write failures per key,
// and a journal of the calls in order ("read:key", "set:key", "remove:key").
class FakeSecretStore final : public SecretStore {
public:
    QHash<QString, QString> items;
    QHash<QString, std::int32_t> readFailures; // key -> status returned by read
    QStringList failingWrites; // keys whose setString returns false
    QStringList calls;

    [[nodiscard]] bool setString(const QString& value, const QString& key) override;
    KeychainReadResult read(const QString& key) override;
    void remove(const QString& key) override;
};

} // namespace quorvik::test
