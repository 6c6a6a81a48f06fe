// What a device says before it has a session.
#pragma once

#include <string>

#include "core/wire/identity.h"

namespace zavo {

// Proves nothing: anybody can name an identity.
struct PairingHello {
  Uuid requestID;
  HelperIdentity deviceIdentity;

  bool operator==(const PairingHello&) const = default;

  static constexpr auto jsonFields() {
    using Self = PairingHello;
    return std::tuple{
        json::Field{"requestID", &Self::requestID},
        json::Field{"deviceIdentity", &Self::deviceIdentity},
    };
  }
};

// The display code as the user typed it on the device.
class PairingConfirmation {
 public:
  // Throws `invalidDisplayCode`.
  PairingConfirmation(Uuid sessionID, HelperIdentity deviceIdentity, std::string displayCode);

  const Uuid& sessionID() const { return sessionID_; }
  const HelperIdentity& deviceIdentity() const { return deviceIdentity_; }
  const std::string& displayCode() const { return displayCode_; }

  bool operator==(const PairingConfirmation&) const = default;

  static constexpr auto jsonFields() {
    using Self = PairingConfirmation;
    return std::tuple{
        json::Field{"sessionID", &Self::sessionID},
        json::Field{"deviceIdentity", &Self::deviceIdentity},
        json::Field{"displayCode", &Self::displayCode},
    };
  }

 private:
  Uuid sessionID_;
  HelperIdentity deviceIdentity_;
  std::string displayCode_;
};

}  // namespace zavo
