#include "core/pairing/lan_setup_descriptor.h"

#include "base/error.h"
#include "base/unicode.h"

namespace zavo {
namespace {

using enum HelperLANSetupError;

constexpr std::string_view schemePrefix = "zavomac-lan://v1/";

// The fingerprint stays text here because a bad one has an error of its own.
struct Payload {
  std::int64_t schemaVersion;
  std::string host;
  std::uint16_t port;
  std::string certificateSHA256;
  HelperIdentity identity;

  static constexpr auto jsonFields() {
    using Self = Payload;
    return std::tuple{
        json::Field{"schemaVersion", &Self::schemaVersion},
        json::Field{"host", &Self::host},
        json::Field{"port", &Self::port},
        json::Field{"certificateSHA256", &Self::certificateSHA256},
        json::Field{"identity", &Self::identity},
    };
  }
};

Payload readPayload(std::string_view text) {
  if (text.empty() || text.size() > LANText::maximumTextByteCount) throwError(oversized);
  if (!text.starts_with(schemePrefix)) throwError(malformed);
  text.remove_prefix(schemePrefix.size());
  if (text.empty()) throwError(oversized);
  const auto document = LANText::decodePayload(text);
  if (!document) throwError(malformed);
  return mapErrors(malformed, [&] { return json::decode<Payload>(*document); });
}

}  // namespace

HelperLANSetupDescriptor::HelperLANSetupDescriptor(Fields fields) : fields_(std::move(fields)) {
  if (schemaVersion() != currentSchemaVersion) throwError(unsupportedVersion);
  if (certificateSHA256().size() != fingerprintByteCount) throwError(invalidFingerprint);
}

HelperLANSetupDescriptor HelperLANSetupDescriptor::testingLoopback(
    std::string host, std::uint16_t port, Bytes certificateSHA256,
    HelperIdentity expectedHelperIdentity) {
  return HelperLANSetupDescriptor({
      .endpoint = HelperLANEndpoint::testingLoopback(std::move(host), port),
      .certificateSHA256 = std::move(certificateSHA256),
      .expectedHelperIdentity = std::move(expectedHelperIdentity),
  });
}

HelperLANSetupDescriptor HelperLANSetupDescriptor::fromSetupText(std::string_view text) {
  const Payload payload = readPayload(trimWhiteSpace(text));
  if (payload.schemaVersion != currentSchemaVersion) throwError(unsupportedVersion);
  const auto fingerprint = HelperWireFormats::decodeBase64(payload.certificateSHA256);
  if (!fingerprint || fingerprint->size() != fingerprintByteCount) throwError(invalidFingerprint);
  return HelperLANSetupDescriptor({
      .endpoint = HelperLANEndpoint(payload.host, payload.port),
      .certificateSHA256 = *fingerprint,
      .expectedHelperIdentity = payload.identity,
  });
}

std::string HelperLANSetupDescriptor::encodedSetupText() const {
  const Payload payload{
      .schemaVersion = schemaVersion(),
      .host = endpoint().host(),
      .port = endpoint().port(),
      .certificateSHA256 = HelperWireFormats::base64(certificateSHA256()),
      .identity = expectedHelperIdentity(),
  };
  const auto text = LANText::encode(schemePrefix, json::encode(payload));
  if (!text) throwError(oversized);
  return *text;
}

}  // namespace zavo
