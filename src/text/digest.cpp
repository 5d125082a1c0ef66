/*
 * Turns MD5 digests, HMAC-MD5 digests and random bytes into lower-case hex text by way of OpenSSL.
 * The raw bytes land in a stack buffer, and one shared helper then writes two digits for each
 * byte. A digest call that fails gives an empty string.
 */
#include "text/digest.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

namespace ambertide {
namespace {

std::string Hex(const unsigned char* bytes, size_t n) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(n * 2);
  for (size_t i = 0; i < n; ++i) {
    // The high four bits go first, so the byte 0x3A becomes "3a".
    out.push_back(kHex[bytes[i] >> 4]);
    out.push_back(kHex[bytes[i] & 0xF]);
  }
  return out;
}

}  // namespace

std::string Md5Hex(std::string_view data) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_Digest(data.data(), data.size(), digest, &length, EVP_md5(),
                 nullptr) != 1) {
    return std::string();
  }
  return Hex(digest, length);
}

std::string HmacMd5Hex(std::string_view key, std::string_view data) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (HMAC(EVP_md5(), key.data(), static_cast<int>(key.size()),
           reinterpret_cast<const unsigned char*>(data.data()), data.size(),
           digest, &length) == nullptr) {
    return std::string();
  }
  return Hex(digest, length);
}

std::string RandomHex32() {
  // 16 bytes make the 32 digits.
  unsigned char bytes[16] = {};
  RAND_bytes(bytes, sizeof(bytes));
  return Hex(bytes, sizeof(bytes));
}

}  // namespace ambertide
