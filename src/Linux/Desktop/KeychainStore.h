#pragma once

#include "Account/SecretStore.h"
#include "Logging/Logger.h"

#include <optional>

namespace quorvik {

// Secrets of one service in the user's keyring through the Secret Service (D-Bus),
// one item per key with the attributes "service" and "account". There is no other
// place they go: without a Secret Service every call fails and nothing is written.
class KeychainStore final : public SecretStore {
public:
    static constexpr const char defaultService[] = "com.quorvik.mac";

    explicit KeychainStore(std::optional<QString> service = std::nullopt);

    const QString& service() const { return m_service; }

    [[nodiscard]] bool setString(const QString& value, const QString& key) override;
    [[nodiscard]] KeychainReadResult read(const QString& key) override;
    void remove(const QString& key) override;

private:
    QString m_service;
    Logger m_log { LogCategory::keychain };
};

} // namespace quorvik
