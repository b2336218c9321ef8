/*
 * Makes, stores, loads and uses Ed25519 keys through OpenSSL. A NetKey holds the raw 32-byte
 * private and public halves, and OpenSSL's own key object is rebuilt from them for each call and
 * freed at its end, so no state is kept between calls. Generated, raw and PEM keys all pass
 * through KeyOf, which yields both halves or nothing. On disk a key is unencrypted PEM, so writing
 * sets owner-only permissions and reading refuses a file with wider ones.
 */
#include "network/net_keys.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <sys/stat.h>

#include <cstring>
#include <memory>

#include "doorio/file_ops.h"
#include "doorio/file_system.h"

namespace dialbook {
namespace {

struct PkeyFree {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct MdCtxFree {
  void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};
struct BioFree {
  void operator()(BIO* bio) const { BIO_free(bio); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;

const unsigned char* Bytes(std::string_view text) {
  return reinterpret_cast<const unsigned char*>(text.data());
}

// The sizes go in as buffer capacity and come back as bytes written, hence the check after the
// calls. A key type without raw halves gives nullopt. Length alone doesn't prove Ed25519, since
// X25519 halves are 32 bytes too; a caller with a key of unknown type must check that itself.
std::optional<NetKey> KeyOf(EVP_PKEY* pkey) {
  NetKey key;
  key.privateKey.resize(32);
  key.publicKey.resize(32);
  std::size_t privateSize = 32;
  std::size_t publicSize = 32;
  if (EVP_PKEY_get_raw_private_key(pkey, reinterpret_cast<unsigned char*>(key.privateKey.data()),
                                   &privateSize) != 1 ||
      EVP_PKEY_get_raw_public_key(pkey, reinterpret_cast<unsigned char*>(key.publicKey.data()),
                                  &publicSize) != 1 ||
      privateSize != 32 || publicSize != 32) {
    return std::nullopt;
  }
  return key;
}

// Uses the private half alone; OpenSSL derives the public one, so key.publicKey has no effect on
// signing or on the PEM. Null when the private half has the wrong size.
Pkey PrivatePkey(const NetKey& key) {
  return Pkey(EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, Bytes(key.privateKey),
                                           key.privateKey.size()));
}


}  // namespace

std::optional<NetKey> GenerateNetKey() {
  EVP_PKEY* raw = EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519");
  if (raw == nullptr) return std::nullopt;
  const Pkey pkey(raw);
  return KeyOf(pkey.get());
}

std::optional<NetKey> NetKeyFromPrivate(std::string_view privateKey) {
  if (privateKey.size() != 32) return std::nullopt;
  const Pkey pkey(EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, Bytes(privateKey),
                                               privateKey.size()));
  if (!pkey) return std::nullopt;
  return KeyOf(pkey.get());
}

// Returns an empty string on failure, which WriteNetKeyFile turns into EINVAL before it creates a
// file.
std::string NetKeyPem(const NetKey& key) {
  const Pkey pkey = PrivatePkey(key);
  std::unique_ptr<BIO, BioFree> bio(BIO_new(BIO_s_mem()));
  if (!pkey || !bio ||
      PEM_write_bio_PrivateKey(bio.get(), pkey.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1) {
    return "";
  }
  char* data = nullptr;
  const long size = BIO_get_mem_data(bio.get(), &data);
  // data points into memory the BIO owns, so the text is copied out before bio is destroyed.
  return std::string(data, static_cast<std::size_t>(size));
}

std::optional<NetKey> NetKeyFromPem(std::string_view pem, std::string& problem) {
  std::unique_ptr<BIO, BioFree> bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
  const Pkey pkey(bio ? PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr) : nullptr);
  if (!pkey || EVP_PKEY_get_id(pkey.get()) != EVP_PKEY_ED25519) {
    problem = "not an Ed25519 private key in PEM";
    return std::nullopt;
  }
  auto key = KeyOf(pkey.get());
  if (!key) problem = "not an Ed25519 private key in PEM";
  return key;
}

int WriteNetKeyFile(FileSystem& files, const std::string& path, const NetKey& key) {
  const std::string pem = NetKeyPem(key);
  if (pem.empty()) return EINVAL;
  int fd = -1;
  // O_EXCL makes an existing file an error, and this return comes before the erase below, so a key
  // already at the path is neither overwritten nor removed.
  if (const int error =
          OpenInto(files, fd, path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600)) {
    return error;
  }
  // The umask can take bits away from the mode given at open; this sets exactly 0600 before any
  // key byte is written.
  int error = files.Fchmod(fd, 0600);
  if (error == 0) error = WriteAll(files, fd, pem);
  if (error == 0) error = files.Sync(fd);
  // Closed even after a failed step, but the first error is the one returned.
  const int closed = files.Close(fd);
  if (error == 0) error = closed;
  // Syncing the file keeps its contents; the new name lasts through a crash once its directory is
  // synced too.
  if (error == 0) error = SyncDirectoryOf(files, path);
  if (error != 0) (void)EraseFile(files, path);  // a half-written key is no key
  return error;
}

std::optional<NetKey> ReadNetKeyFile(FileSystem& files, const std::string& path,
                                     std::string& problem) {
  struct stat info;
  if (const int error = files.Stat(path, info, false); error != 0) {
    problem = error == ENOENT ? "there is no key: make one with --net-keygen"
                              : std::string("cannot be read: ") + std::strerror(error);
    return std::nullopt;
  }
  if (!S_ISREG(info.st_mode)) {
    problem = "is not a regular file";
    return std::nullopt;
  }
  // Any group or other bit refuses the key: 0640 & 077 leaves 040, while 0600 and 0400 leave 0.
  if ((info.st_mode & 077) != 0) {
    problem = "others than its owner may read it (chmod 600 it, or make a new key)";
    return std::nullopt;
  }
  InputFile file(files);
  if (const int error = file.Open(path); error != 0) {
    problem = std::string("cannot be read: ") + std::strerror(error);
    return std::nullopt;
  }
  std::string pem;
  char block[4096];
  for (long got; (got = file.Read(block, sizeof block)) != 0;) {
    // Read returns a byte count, 0 at the end, or a negated errno.
    if (got < 0) {
      problem = std::string("cannot be read: ") + std::strerror(static_cast<int>(-got));
      return std::nullopt;
    }
    pem.append(block, static_cast<std::size_t>(got));
    // Bounds memory on an oversized file: the text stops at 65536 + 4096 bytes at most, and what
    // was read still goes to the parser.
    if (pem.size() > 65536) break;
  }
  return NetKeyFromPem(pem, problem);
}

// Gives the 64 raw signature bytes, or an empty string on failure, which VerifyBytes rejects by
// its length. The digest argument is null because Ed25519 does its own hashing and takes the whole
// message in one call.
std::string SignBytes(const NetKey& key, std::string_view bytes) {
  const Pkey pkey = PrivatePkey(key);
  std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
  std::string signature(64, '\0');
  std::size_t size = signature.size();
  if (!pkey || !ctx ||
      EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, pkey.get()) != 1 ||
      EVP_DigestSign(ctx.get(), reinterpret_cast<unsigned char*>(signature.data()), &size,
                     Bytes(bytes), bytes.size()) != 1 ||
      size != 64) {
    return "";
  }
  return signature;
}

bool VerifyBytes(std::string_view publicKey, std::string_view bytes, std::string_view signature) {
  if (publicKey.size() != 32 || signature.size() != 64) return false;
  const Pkey pkey(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, Bytes(publicKey),
                                              publicKey.size()));
  std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
  // EVP_DigestVerify can return a negative value on error, so only an exact 1 counts as a match.
  return pkey && ctx &&
         EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, pkey.get()) == 1 &&
         EVP_DigestVerify(ctx.get(), Bytes(signature), signature.size(), Bytes(bytes),
                          bytes.size()) == 1;
}

}  // namespace dialbook
