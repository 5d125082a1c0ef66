#include "lookups/netease_eapi.h"

#include <openssl/evp.h>

#include <memory>
#include <vector>

#include "text/digest.h"

namespace ambertide {
namespace {

constexpr std::string_view kSeparator = "-36cd479b6b5-";

std::string UpperHex(const unsigned char* data, size_t size) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string hex;
  hex.reserve(size * 2);
  for (size_t i = 0; i < size; ++i) {
    hex.push_back(kDigits[data[i] >> 4]);
    hex.push_back(kDigits[data[i] & 15]);
  }
  return hex;
}

}  // namespace

std::string EapiParams(std::string_view path, std::string_view body,
                       std::string_view key) {
  if (key.size() != 16) return std::string();
  std::string digest = Md5Hex("nobody" + std::string(path) + "use" +
                              std::string(body) + "md5forencrypt");
  std::string text = std::string(path) + std::string(kSeparator) +
                     std::string(body) + std::string(kSeparator) + digest;

  std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> cipher(
      EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
  if (!cipher) return std::string();
  const auto* key_bytes = reinterpret_cast<const unsigned char*>(key.data());
  if (EVP_EncryptInit_ex(cipher.get(), EVP_aes_128_ecb(), nullptr, key_bytes,
                         nullptr) != 1) {
    return std::string();
  }
  std::vector<unsigned char> out(text.size() + 16);
  int written = 0;
  int tail = 0;
  if (EVP_EncryptUpdate(cipher.get(), out.data(), &written,
                        reinterpret_cast<const unsigned char*>(text.data()),
                        static_cast<int>(text.size())) != 1 ||
      EVP_EncryptFinal_ex(cipher.get(), out.data() + written, &tail) != 1) {
    return std::string();
  }
  return UpperHex(out.data(), static_cast<size_t>(written + tail));
}

}  // namespace ambertide
