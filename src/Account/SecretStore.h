#pragma once

#include <QString>

#include <cstdint>

namespace quorvik {

// Keychain status codes as the rest of the program reads and logs them. The Linux
// store maps the Secret Service's failures onto these.
namespace KeychainStatus {
inline constexpr std::int32_t success = 0;
inline constexpr std::int32_t userCanceled = -128;
inline constexpr std::int32_t internalComponent = -2070;
inline constexpr std::int32_t notAvailable = -25291;
inline constexpr std::int32_t authFailed = -25293;
inline constexpr std::int32_t itemNotFound = -25300;
inline constexpr std::int32_t interactionNotAllowed = -25308;
inline constexpr std::int32_t decode = -26275;
} // namespace KeychainStatus

// The outcome of one read: the item's text, the failure status, or no such item.
struct KeychainReadResult {
    enum class Kind { found, failed, notFound };

    Kind kind = Kind::notFound;
    QString text; // Found
    std::int32_t status = 0; // Failed

    static KeychainReadResult found(QString text) { return { Kind::found, std::move(text), 0 }; }
    static KeychainReadResult failed(std::int32_t status) { return { Kind::failed, {}, status }; }
    static KeychainReadResult notFound() { return { Kind::notFound, {}, 0 }; }

    bool operator==(const KeychainReadResult&) const = default;
};

// Short secret texts kept by the system, one item per key. Synchronous, never throws;
// every outcome is a value. There is no cache: each call asks the system.
class SecretStore {
public:
    virtual ~SecretStore() = default;

    // True when the item now holds the text (added or replaced).
    [[nodiscard]] virtual bool setString(const QString& value, const QString& key) = 0;
    [[nodiscard]] virtual KeychainReadResult read(const QString& key) = 0;
    // Deletes the item; a missing item is no error and nothing is reported.
    virtual void remove(const QString& key) = 0;
};

// The role under which the authentication service holds its session store.
using AuthSessionStoring = SecretStore;

} // namespace quorvik
