// The board's Ed25519 key pair, made and used through OpenSSL's libcrypto:
// the private key in Dialbook.key (PKCS#8 PEM, readable by its owner only),
// the public key as 32 bytes that travel, in hex, in the board's STATE
// messages. Nothing here is cryptography of our own.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "doorio/file_system.h"

namespace dialbook {

inline constexpr const char* kNetKeyFileName = "Dialbook.key";

struct NetKey {
  std::string privateKey;  // 32 bytes
  std::string publicKey;   // 32 bytes
};

// A new key pair from the system's random source; nothing when OpenSSL fails.
std::optional<NetKey> GenerateNetKey();

// The pair of a 32-byte private key; nothing when it is not one.
std::optional<NetKey> NetKeyFromPrivate(std::string_view privateKey);

// The private key as a PKCS#8 PEM text, and back. `problem` says why a text
// is not an Ed25519 private key.
std::string NetKeyPem(const NetKey& key);
std::optional<NetKey> NetKeyFromPem(std::string_view pem, std::string& problem);

// Writes the key as a new file of mode 0600 (never over an existing file,
// never through a link), flushed with its name to the disk. 0 or errno
// (EEXIST when anything has the name).
int WriteNetKeyFile(FileSystem& files, const std::string& path, const NetKey& key);

// Reads the key file: refused when it is not a regular file or when others
// than its owner may read it. `problem` says why ("" when the key is read).
std::optional<NetKey> ReadNetKeyFile(FileSystem& files, const std::string& path,
                                     std::string& problem);

// The 64-byte signature of `bytes`; "" when OpenSSL fails.
std::string SignBytes(const NetKey& key, std::string_view bytes);
// Whether `signature` is a valid signature of `bytes` under `publicKey`.
bool VerifyBytes(std::string_view publicKey, std::string_view bytes, std::string_view signature);

}  // namespace dialbook
