// How a device finds the helper on the LAN and knows that it is the right one, and the setup text
// in which the user carries that to the device.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/pairing/lan_endpoint.h"
#include "core/pairing/lan_text.h"
#include "core/wire/identity.h"
#include "crypto/digest.h"

namespace zavo {

// Everything here throws `HelperLANSetupError`.
class HelperLANSetupDescriptor {
 public:
  static constexpr std::int64_t currentSchemaVersion = 1;
  static constexpr std::size_t fingerprintByteCount = sha256ByteCount;
  static constexpr std::size_t maximumSetupTextByteCount = LANText::maximumTextByteCount;

  struct Fields {
    std::int64_t schemaVersion = currentSchemaVersion;
    HelperLANEndpoint endpoint;
    // Of the control server's certificate: the device pins the connection to it.
    Bytes certificateSHA256;
    HelperIdentity expectedHelperIdentity;

    bool operator==(const Fields&) const = default;
  };

  explicit HelperLANSetupDescriptor(Fields fields);
  static HelperLANSetupDescriptor testingLoopback(std::string host, std::uint16_t port,
                                                  Bytes certificateSHA256,
                                                  HelperIdentity expectedHelperIdentity);
  // Ignores white space around the text, and does not insist on the writer's spelling.
  static HelperLANSetupDescriptor fromSetupText(std::string_view text);

  std::int64_t schemaVersion() const { return fields_.schemaVersion; }
  const HelperLANEndpoint& endpoint() const { return fields_.endpoint; }
  const Bytes& certificateSHA256() const { return fields_.certificateSHA256; }
  const HelperIdentity& expectedHelperIdentity() const { return fields_.expectedHelperIdentity; }

  std::string encodedSetupText() const;

  bool operator==(const HelperLANSetupDescriptor&) const = default;

 private:
  Fields fields_;
};

}  // namespace zavo
