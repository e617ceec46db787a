#pragma once
// Authenticated encryption of box values: AES-256-GCM with a fresh 12-byte nonce per value.
// A sealed value is nonce (12 bytes) + cipher text + tag (16 bytes). The associated data binds
// a value to where it is stored, so a value moved to another key does not open either.
#include <QByteArray>
#include <optional>

namespace BoxCipher {
constexpr int kKeySize = 32;
constexpr int kNonceSize = 12;
constexpr int kTagSize = 16;

// Bytes from the operating system's secure random source; empty when it fails.
QByteArray randomBytes(int count);
// A new 32-byte key.
inline QByteArray generateKey() { return randomBytes(kKeySize); }

// Nothing when the key is not 32 bytes or the cipher fails.
std::optional<QByteArray> seal(const QByteArray &key, const QByteArray &plain, const QByteArray &associated);
// Nothing when the value was changed, belongs elsewhere or was sealed under another key.
std::optional<QByteArray> open(const QByteArray &key, const QByteArray &sealed, const QByteArray &associated);
} // namespace BoxCipher
