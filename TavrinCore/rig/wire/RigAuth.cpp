#include "TavrinCore/rig/wire/RigAuth.h"

#include "TavrinCore/platform/Crypto.h"

namespace tavrin::RigAuth {

std::optional<std::string> nonce() {
  auto bytes = crypto::secureRandomBytes(16);
  if (!bytes) return std::nullopt;
  return crypto::hex(*bytes);
}

std::string proof(const std::string& nonce, const std::string& passphrase) {
  std::string text = kProofPrefix;
  text += nonce;
  text += '\n';
  text += passphrase;
  const auto digest = crypto::sha256(text);
  return crypto::hex(std::string_view(reinterpret_cast<const char*>(digest.data()), digest.size()));
}

bool verify(const std::string& received, const std::string& nonce, const std::string& passphrase) {
  return crypto::constantTimeEquals(proof(nonce, passphrase), received);
}

}  // namespace tavrin::RigAuth
