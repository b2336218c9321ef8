#include <gtest/gtest.h>
#include <sys/stat.h>

#include "doorio/testing/fault_injection.h"
#include "doorio/testing/temp_dir.h"
#include "network/net_keys.h"
#include "network/net_message.h"

namespace dialbook {
namespace {

TEST(NetKeys, SignAndVerifyWithOpenSsl) {
  const auto key = GenerateNetKey();
  ASSERT_TRUE(key);
  const auto other = GenerateNetKey();
  ASSERT_TRUE(other);
  EXPECT_NE(key->publicKey, other->publicKey);
  const std::string signature = SignBytes(*key, "DIALBOOK 1 CHANGE\n");
  ASSERT_EQ(signature.size(), 64u);
  EXPECT_TRUE(VerifyBytes(key->publicKey, "DIALBOOK 1 CHANGE\n", signature));
  EXPECT_FALSE(VerifyBytes(key->publicKey, "DIALBOOK 1 DELETE\n", signature));
  EXPECT_FALSE(VerifyBytes(other->publicKey, "DIALBOOK 1 CHANGE\n", signature));
  std::string flipped = signature;
  flipped[10] = static_cast<char>(flipped[10] ^ 1);
  EXPECT_FALSE(VerifyBytes(key->publicKey, "DIALBOOK 1 CHANGE\n", flipped));
  EXPECT_FALSE(VerifyBytes(key->publicKey.substr(1), "DIALBOOK 1 CHANGE\n", signature));
  EXPECT_FALSE(VerifyBytes(key->publicKey, "DIALBOOK 1 CHANGE\n", ""));
}

// RFC 8032's first test vector: OpenSSL gives the standard's public key and
// signature, so a board built on any other library agrees with ours.
TEST(NetKeys, GiveTheStandardsSignature) {
  const auto key = NetKeyFromPrivate(
      *HexBytes("9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60"));
  ASSERT_TRUE(key);
  EXPECT_EQ(HexText(key->publicKey),
            "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a");
  EXPECT_EQ(HexText(SignBytes(*key, "")),
            "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bac"
            "c61e39701cf9b46bd25bf5f0595bbe24655141438e7a100b");
  EXPECT_EQ(NetKeyFromPrivate("short"), std::nullopt);
}

TEST(NetKeyFile, IsTheOwnersAloneAndNeverWrittenOver) {
  TempDir dir;
  const auto key = GenerateNetKey();
  ASSERT_TRUE(key);
  ASSERT_EQ(WriteNetKeyFile(PosixFiles(), "Dialbook.key", *key), 0);
  struct stat info;
  ASSERT_EQ(stat("Dialbook.key", &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_EQ(ReadFile("Dialbook.key").rfind("-----BEGIN PRIVATE KEY-----\n", 0), 0u);

  std::string problem;
  const auto read = ReadNetKeyFile(PosixFiles(), "Dialbook.key", problem);
  EXPECT_EQ(problem, "");
  ASSERT_TRUE(read);
  EXPECT_EQ(read->privateKey, key->privateKey);
  EXPECT_EQ(read->publicKey, key->publicKey);

  const std::string before = ReadFile("Dialbook.key");
  EXPECT_EQ(WriteNetKeyFile(PosixFiles(), "Dialbook.key", *GenerateNetKey()), EEXIST);
  EXPECT_EQ(ReadFile("Dialbook.key"), before);
  ASSERT_EQ(symlink("elsewhere.key", "link.key"), 0);
  EXPECT_EQ(WriteNetKeyFile(PosixFiles(), "link.key", *key), EEXIST);
  EXPECT_FALSE(Exists("elsewhere.key"));
}

TEST(NetKeyFile, NamesAKeyItWillNotUse) {
  TempDir dir;
  const auto key = GenerateNetKey();
  ASSERT_TRUE(key);
  ASSERT_EQ(WriteNetKeyFile(PosixFiles(), "Dialbook.key", *key), 0);
  ASSERT_EQ(chmod("Dialbook.key", 0640), 0);
  WriteFile("text.key", "not a key\n");
  ASSERT_EQ(chmod("text.key", 0600), 0);
  ASSERT_EQ(mkdir("dir.key", 0700), 0);
  struct Row {
    const char* path;
    const char* problem;
  };
  const Row rows[] = {
      {"Dialbook.key", "others than its owner may read it (chmod 600 it, or make a new key)"},
      {"text.key", "not an Ed25519 private key in PEM"},
      {"dir.key", "is not a regular file"},
      {"none.key", "there is no key: make one with --net-keygen"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.path);
    std::string problem;
    EXPECT_EQ(ReadNetKeyFile(PosixFiles(), row.path, problem), std::nullopt);
    EXPECT_EQ(problem, row.problem);
  }
}

TEST(NetKeyFile, AFailedWriteLeavesNoKey) {
  TempDir dir;
  const auto key = GenerateNetKey();
  ASSERT_TRUE(key);
  for (FileCall call : {FileCall::kWrite, FileCall::kSync, FileCall::kClose}) {
    ScopedFault fault;
    fault.Fail(call, "Dialbook.key", ENOSPC);
    EXPECT_EQ(WriteNetKeyFile(fault, "Dialbook.key", *key), ENOSPC);
    EXPECT_FALSE(Exists("Dialbook.key"));
  }
}

}  // namespace
}  // namespace dialbook
