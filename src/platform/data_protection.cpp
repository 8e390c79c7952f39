// Data protection for the current user: AES-256-GCM under a per-user key.
//
// Key: 32 random bytes in "<key folder>/data-protection.key", mode 0600, folder created 0700.
// The first user creates it by writing a private temporary file and link()ing it to the final
// name: link fails if another process got there first, so racing first uses end with one key
// and no reader ever sees a partly written key.
//
// Blob: "TVDP" | version (1) | key id (8: first bytes of SHA-256 of the key) | nonce (12) |
//       ciphertext | tag (16). The header is authenticated as associated data. The key id lets a
//       blob made under another key fail with its own message, distinct from a damaged blob.
#include "platform/data_protection.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <optional>

#include "platform/atomic_file.hpp"
#include "platform/known_folders.hpp"
#include "core/os_error.hpp"

namespace tarvoni::platform {

namespace {

constexpr std::string_view kMagic = "TVDP";
constexpr unsigned char kVersion = 1;
constexpr std::size_t kKeySize = 32;
constexpr std::size_t kKeyIdSize = 8;
constexpr std::size_t kNonceSize = 12;
constexpr std::size_t kTagSize = 16;
// The 4 is the length of kMagic and the 1 is the version byte, 13 bytes in all; the offsets used
// in protect and unprotect depend on this sum.
constexpr std::size_t kHeaderSize = 4 + 1 + kKeyIdSize;
// 13 + 12 + 16 = 41 bytes, which is also the size of a blob made from empty text. 100 bytes of
// text give a blob of 141.
constexpr std::size_t kOverhead = kHeaderSize + kNonceSize + kTagSize;
constexpr const char* kKeyFileName = "data-protection.key";

constexpr const char* kAnotherKey = "The data was protected for another user or key and cannot be unprotected here.";
constexpr const char* kDamaged = "The protected data is damaged: its integrity check failed.";
constexpr const char* kNotProtectedData = "The protected data is damaged or is not protected data.";
constexpr const char* kUnknownVersion = "The protected data was made by a newer version of this program.";

using Key = std::array<unsigned char, kKeySize>;

// Keeps the first 8 of the digest's 32 bytes: enough to tell keys apart without putting the key
// itself in the blob.
std::array<unsigned char, kKeyIdSize> key_id(const Key& key) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(key.data(), key.size(), digest);
  std::array<unsigned char, kKeyIdSize> id{};
  std::memcpy(id.data(), digest, id.size());
  return id;
}

// Frees the context on every return path. Creation can fail and leave ctx null, so users test it
// before the first cipher call.
struct CipherContext {
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  ~CipherContext() { EVP_CIPHER_CTX_free(ctx); }
};

std::string crypto_failure(std::string_view what) { return "Data protection failed: " + std::string(what) + "."; }

// Accepts a file of exactly 32 bytes and refuses a symbolic link as the last path component. Short
// reads are accumulated in `have` until the key is full or the file ends.
Result<Key> read_key(const std::filesystem::path& file) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return fail("The data protection key cannot be read: " + last_os_error_text());
  Key key{};
  std::size_t have = 0;
  char extra = 0;
  for (;;) {
    // Once the key is full, one more byte is requested to detect a longer file. With 32 bytes that
    // read returns 0 and `have` stays 32; with 33 it returns 1, `have` becomes 33 and the size
    // test below fails.
    const ssize_t got = have < key.size() ? ::read(fd, key.data() + have, key.size() - have) : ::read(fd, &extra, 1);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      // Taken before close, which may change errno.
      const std::string message = last_os_error_text();
      ::close(fd);
      return fail("The data protection key cannot be read: " + message);
    }
    if (got == 0) break;
    if (have == key.size()) {  // longer than a key
      have = key.size() + 1;
      break;
    }
    have += static_cast<std::size_t>(got);
  }
  ::close(fd);
  if (have != key.size()) return fail("The data protection key at " + file.string() + " is damaged.");
  return key;
}

// Both operations hold the mutex throughout, because either may load the key into key_ on first
// use. They differ when no key file exists: protect creates one, unprotect reports that the data
// belongs to another key.
class AesGcmProtection final : public DataProtection {
 public:
  explicit AesGcmProtection(std::optional<std::filesystem::path> key_folder) : key_folder_(std::move(key_folder)) {}
  ~AesGcmProtection() override {
    if (key_) OPENSSL_cleanse(key_->data(), key_->size());
  }

  Result<std::string> protect(std::string_view plain) override {
    std::lock_guard lock(mutex_);
    const Key key = TRY(key_for_protect());
    const auto id = key_id(key);

    std::string blob;
    blob.reserve(plain.size() + kOverhead);
    blob.append(kMagic);
    blob.push_back(static_cast<char>(kVersion));
    blob.append(reinterpret_cast<const char*>(id.data()), id.size());
    unsigned char nonce[kNonceSize];
    // A fresh nonce for each call: GCM loses its protection if one key is used twice with the same
    // nonce. It also makes equal texts give different blobs.
    if (RAND_bytes(nonce, sizeof nonce) != 1) return fail(crypto_failure("no random bytes"));
    blob.append(reinterpret_cast<const char*>(nonce), sizeof nonce);

    CipherContext cipher;
    int length = 0;
    // The order matters: choose the cipher, set the nonce length, then supply key and nonce. The
    // update with a null output encrypts nothing; it feeds the 13 header bytes in as associated
    // data, so a changed header makes the tag check fail.
    if (!cipher.ctx || EVP_EncryptInit_ex(cipher.ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
        EVP_CIPHER_CTX_ctrl(cipher.ctx, EVP_CTRL_GCM_SET_IVLEN, kNonceSize, nullptr) != 1 ||
        EVP_EncryptInit_ex(cipher.ctx, nullptr, nullptr, key.data(), nonce) != 1 ||
        EVP_EncryptUpdate(cipher.ctx, nullptr, &length, reinterpret_cast<const unsigned char*>(blob.data()),
                          static_cast<int>(kHeaderSize)) != 1)
      return fail(crypto_failure("cipher setup"));
    const std::size_t body = blob.size();
    // For 100 bytes of text the blob grows from 25 to 141 bytes. The output pointer is taken only
    // afterwards, since resizing may move the buffer.
    blob.resize(body + plain.size() + kTagSize);
    auto* out = reinterpret_cast<unsigned char*>(blob.data() + body);
    int written = 0;
    // Empty text skips this step, but the final call and the tag still follow, so the header is
    // authenticated even then.
    if (!plain.empty() &&
        EVP_EncryptUpdate(cipher.ctx, out, &written, reinterpret_cast<const unsigned char*>(plain.data()),
                          static_cast<int>(plain.size())) != 1)
      return fail(crypto_failure("encryption"));
    int final_written = 0;
    // GCM adds no padding, so the ciphertext is as long as the text and the tag goes directly
    // behind it.
    if (EVP_EncryptFinal_ex(cipher.ctx, out + written, &final_written) != 1 ||
        EVP_CIPHER_CTX_ctrl(cipher.ctx, EVP_CTRL_GCM_GET_TAG, kTagSize, out + plain.size()) != 1)
      return fail(crypto_failure("encryption"));
    return blob;
  }

  Result<std::string> unprotect(std::string_view blob) override {
    std::lock_guard lock(mutex_);
    // The size test comes first: it keeps the header reads below inside the blob and the later
    // subtraction of kOverhead from wrapping around.
    if (blob.size() < kOverhead || blob.substr(0, kMagic.size()) != kMagic) return fail(kNotProtectedData);
    // Checked before the key is loaded, as another version may lay out the remaining bytes
    // differently.
    if (static_cast<unsigned char>(blob[kMagic.size()]) != kVersion) return fail(kUnknownVersion);
    const Key key = TRY(key_for_unprotect());
    const auto id = key_id(key);
    if (std::memcmp(blob.data() + kMagic.size() + 1, id.data(), id.size()) != 0) return fail(kAnotherKey);

    const auto* bytes = reinterpret_cast<const unsigned char*>(blob.data());
    const unsigned char* nonce = bytes + kHeaderSize;
    const unsigned char* ciphertext = nonce + kNonceSize;
    // A blob of 141 bytes holds 100 bytes of ciphertext; one of 41 holds none and decrypts to an
    // empty string.
    const std::size_t ciphertext_size = blob.size() - kOverhead;
    const unsigned char* tag = ciphertext + ciphertext_size;

    CipherContext cipher;
    int length = 0;
    if (!cipher.ctx || EVP_DecryptInit_ex(cipher.ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
        EVP_CIPHER_CTX_ctrl(cipher.ctx, EVP_CTRL_GCM_SET_IVLEN, kNonceSize, nullptr) != 1 ||
        EVP_DecryptInit_ex(cipher.ctx, nullptr, nullptr, key.data(), nonce) != 1 ||
        EVP_DecryptUpdate(cipher.ctx, nullptr, &length, bytes, static_cast<int>(kHeaderSize)) != 1)
      return fail(crypto_failure("cipher setup"));
    std::string plain(ciphertext_size, '\0');
    int written = 0;
    if (ciphertext_size > 0 && EVP_DecryptUpdate(cipher.ctx, reinterpret_cast<unsigned char*>(plain.data()), &written,
                                                 ciphertext, static_cast<int>(ciphertext_size)) != 1)
      return fail(kDamaged);
    // The expected tag must be set before the final call, which does the comparison.
    if (EVP_CIPHER_CTX_ctrl(cipher.ctx, EVP_CTRL_GCM_SET_TAG, kTagSize, const_cast<unsigned char*>(tag)) != 1)
      return fail(crypto_failure("cipher setup"));
    int final_written = 0;
    if (EVP_DecryptFinal_ex(cipher.ctx, reinterpret_cast<unsigned char*>(plain.data()) + written, &final_written) !=
        1) {
      // The update has already written decrypted bytes here, but they are unverified until the tag
      // matches, so they are wiped rather than returned.
      OPENSSL_cleanse(plain.data(), plain.size());
      return fail(kDamaged);
    }
    return plain;
  }

 private:
  Result<std::filesystem::path> folder() const {
    if (key_folder_) return *key_folder_;
    auto config = config_dir();
    if (!config) return fail(config.error());
    return *config / "com.obrelu.zedodavivir";
  }

  // Only a missing file is answered here; other lstat errors fall through to read_key, which
  // reports them. A failed read leaves key_ empty, so the next call tries again.
  Result<Key> key_for_unprotect() {
    if (key_) return *key_;
    const auto file = TRY(folder()) / kKeyFileName;
    struct stat info {};
    // Without a key nothing can have been protected for this user: never create one here.
    if (::lstat(file.c_str(), &info) != 0 && errno == ENOENT) return fail(kAnotherKey);
    key_ = TRY(read_key(file));
    return *key_;
  }

  Result<Key> key_for_protect() {
    if (key_) return *key_;
    const auto directory = TRY(folder());
    const auto file = directory / kKeyFileName;
    struct stat info {};
    // Only ENOENT leads to a new key; any other error is returned. lstat does not follow links, so
    // a dangling link counts as present and is then refused by read_key.
    if (::lstat(file.c_str(), &info) != 0) {
      if (errno != ENOENT) return fail("The data protection key cannot be read: " + last_os_error_text());
      TRY_STATUS(create_key(directory, file));
    }
    // Read back even after creating it, because another process's key may have won the final name.
    key_ = TRY(read_key(file));
    return *key_;
  }

  static Status create_key(const std::filesystem::path& directory, const std::filesystem::path& file) {
    const std::string prefix = "The data protection key cannot be created: ";
    // Parents as usual, the key's own folder private.
    std::error_code error;
    // The error is dropped here because a missing parent makes the mkdir below fail, and that
    // failure is reported.
    if (directory.has_parent_path()) std::filesystem::create_directories(directory.parent_path(), error);
    if (::mkdir(directory.c_str(), 0700) != 0 && errno != EEXIST) return fail(prefix + last_os_error_text());

    Key key{};
    if (RAND_bytes(key.data(), static_cast<int>(key.size())) != 1) return fail(crypto_failure("no random bytes"));
    unsigned char suffix[8];
    if (RAND_bytes(suffix, sizeof suffix) != 1) return fail(crypto_failure("no random bytes"));
    std::string name = std::string(kKeyFileName) + ".";
    // Each byte gives one hex digit from its low four bits, e.g. 0xa7 gives "7", so the suffix has
    // 8 digits. It keeps concurrent creators from sharing a temporary name.
    for (unsigned char byte : suffix) name += "0123456789abcdef"[byte & 0xf];
    const auto temp = directory / (name + ".new");

    const auto written =
        write_file_atomic(temp, std::string_view(reinterpret_cast<const char*>(key.data()), key.size()), "tmp", 0600);
    // Done before the result is looked at, so the key is wiped on success and failure alike.
    OPENSSL_cleanse(key.data(), key.size());
    if (!written) return fail(written.error().context(prefix));
    // link() refuses an existing name: the first creator's key stays, ours is dropped.
    const int linked = ::link(temp.c_str(), file.c_str());
    // Saved first, because unlink may overwrite errno.
    const int link_error = errno;
    ::unlink(temp.c_str());
    // EEXIST counts as success: a key is in place, and the caller reads that one.
    if (linked != 0 && link_error != EEXIST) return fail(prefix + os_error_text(link_error));
    return {};
  }

  std::optional<std::filesystem::path> key_folder_;
  std::mutex mutex_;
  // Empty until the first successful read; from then on the file is not consulted again by this
  // object. Guarded by mutex_.
  std::optional<Key> key_;
};

}  // namespace

// Without a folder of its own, the object looks up the user's configuration directory when a key
// is first needed, so a failure there surfaces from protect or unprotect, not here.
std::unique_ptr<DataProtection> user_data_protection() { return std::make_unique<AesGcmProtection>(std::nullopt); }

std::unique_ptr<DataProtection> user_data_protection(const std::filesystem::path& key_folder) {
  return std::make_unique<AesGcmProtection>(key_folder);
}

}  // namespace tarvoni::platform
