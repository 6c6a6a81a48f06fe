// The material of one authenticated session. Every signed message of the session names this id and
// this nonce, and arrives before this expiry.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/wire/identity.h"

namespace zavo {

class PairingChallenge {
 public:
  static constexpr std::int64_t minimumNonceByteCount = 16;
  static constexpr std::int64_t recommendedNonceByteCount = 32;
  static constexpr std::size_t displayCodeLength = 6;

  struct Fields {
    Uuid sessionID;
    Bytes nonce;
    HelperIdentity helperIdentity;
    HelperIdentity deviceIdentity;
    std::string displayCode;
    Date expiresAt;

    bool operator==(const Fields&) const = default;

    static constexpr auto jsonFields() {
      return std::tuple{json::Field{"sessionID", &Fields::sessionID},
                        json::Field{"nonce", &Fields::nonce},
                        json::Field{"helperIdentity", &Fields::helperIdentity},
                        json::Field{"deviceIdentity", &Fields::deviceIdentity},
                        json::Field{"displayCode", &Fields::displayCode},
                        json::Field{"expiresAt", &Fields::expiresAt}};
    }
  };

  struct Recipe {
    Uuid sessionID;
    std::int64_t nonceByteCount = recommendedNonceByteCount;
    HelperIdentity helperIdentity;
    HelperIdentity deviceIdentity;
    // A random one when absent.
    std::optional<std::string> displayCode;
    Date expiresAt;
  };

  // Both throw `invalidNonceLength` or `invalidDisplayCode`.
  explicit PairingChallenge(Fields fields);
  static PairingChallenge generate(Recipe recipe);

  static Bytes randomNonce(std::int64_t byteCount);
  static std::string randomDisplayCode();
  static bool isValidDisplayCode(std::string_view code);
  // Throws `invalidNonceLength`.
  static void validateNonceLength(std::int64_t byteCount);

  const Fields& fields() const { return fields_; }
  const Uuid& sessionID() const { return fields_.sessionID; }
  const Bytes& nonce() const { return fields_.nonce; }
  const HelperIdentity& helperIdentity() const { return fields_.helperIdentity; }
  const HelperIdentity& deviceIdentity() const { return fields_.deviceIdentity; }
  const std::string& displayCode() const { return fields_.displayCode; }
  Date expiresAt() const { return fields_.expiresAt; }

  // In constant time.
  [[nodiscard]] bool matchesDisplayCode(std::string_view typed) const;

  bool operator==(const PairingChallenge&) const = default;

 private:
  Fields fields_;
};

}  // namespace zavo
