#include "core/pairing/lan_interface_policy.h"
#include "core/pairing/lan_setup_descriptor.h"
#include "support/errors.h"
#include "support/samples.h"

namespace zavo {
namespace {

using namespace std::string_literals;
using enum HelperLANSetupError;
using Descriptor = HelperLANSetupDescriptor;

const std::string fingerprint = jsonText(Bytes(32, 0xff));
const std::string payload = R"({"certificateSHA256":)" + fingerprint +
                            R"(,"host":"192.168.1.20","identity":)" + jsonText(sample::helper()) +
                            R"(,"port":5911,"schemaVersion":1})";

std::string setupText(const std::string& document) {
  return "zavomac-lan://v1/" + HelperWireFormats::base64URLEncode(asBytes(document));
}

TEST(LANEndpoint, IsALiteralThatNamesOneOtherHost) {
  const std::pair<std::vector<std::string>, std::optional<HelperLANSetupError>> cases[] = {
      {{"192.168.1.20", "169.254.3.4", "0.0.0.1", "240.0.0.1", "fe80::1", "2001:db8::1",
        "0:1::", "::1:0:0"},
       std::nullopt},
      {{"", "mac.local", "10.0.1", "010.0.0.1", " 10.0.0.1", "10.0.0.1\n", "10.0.0.1/8",
        "[fd00::1]", "fe80::1%en0", "10.0.0.1\0x"s, "10.0.0.1\0"s, std::string(46, '1')},
       invalidHost},
      {{"0.0.0.0", "255.255.255.255", "224.0.0.1", "239.1.2.3", "::", "ff02::1", "::ffff:10.0.0.1",
        "::ffff:127.0.0.1", "::10.0.0.1", "::2"},
       prohibitedAddress},
      {{"127.0.0.1", "127.9.9.9", "::1"}, loopbackNotAllowed},
  };
  for (const auto& [hosts, expected] : cases) {
    for (const std::string& host : hosts) {
      EXPECT_ERROR(HelperLANEndpoint(host, 5911), expected) << host;
      EXPECT_ERROR(HelperLANBinding::testingLoopback(host, 0),
                   expected == loopbackNotAllowed ? std::nullopt : expected)
          << host;
    }
  }
  EXPECT_ERROR(HelperLANBinding("nonsense", 0), invalidPort);
}

TEST(SetupText, ReadsBackAlsoInAnotherSpelling) {
  const Descriptor descriptor = sample::invitation().stableDescriptor();
  EXPECT_EQ(descriptor.encodedSetupText(), setupText(payload));
  for (const std::string& text :
       {setupText(payload), "\u3000 \t" + setupText(payload) + "\r\n\u00a0",
        setupText(replaced(payload, "{", R"({ "z": 1, )"))})
    EXPECT_EQ(Descriptor::fromSetupText(text), descriptor) << text;
}

TEST(SetupText, NamesWhatIsWrongWithIt) {
  const auto with = [](std::string_view part, std::string_view fault) {
    return setupText(replaced(payload, part, fault));
  };
  const std::pair<std::string, HelperLANSetupError> cases[] = {
      {" \n", oversized},
      {"zavomac-lan://v1/", oversized},
      {setupText(payload + std::string(769 - payload.size(), ' ')), oversized},
      {sample::invitation().encodedScanText(), malformed},
      {replaced(setupText(payload), "zavo", "ZAVO"), malformed},
      {setupText(payload) + "=", malformed},
      {"zavomac-lan://v1/e30gA", malformed},
      {with("192", "\xff"), malformed},
      {with("5911", "65536"), malformed},
      {with("Mbg=", "MQ=="), malformed},
      {with("Version\":1", "Version\":2"), unsupportedVersion},
      {with(fingerprint, jsonText(Bytes(31))), invalidFingerprint},
      {with(fingerprint, "\"!\""), invalidFingerprint},
      {with("5911", "0"), invalidPort},
      {with(".20", ".20\\u0000"), invalidHost},
      {with("192", "127"), loopbackNotAllowed},
  };
  for (const auto& [text, error] : cases)
    EXPECT_ERROR(Descriptor::fromSetupText(text), error) << text;
}

TEST(SetupDescriptor, IsVersionOneWithAWholeFingerprint) {
  const HelperLANEndpoint endpoint("10.0.0.1", 1);
  EXPECT_ERROR(Descriptor({2, endpoint, Bytes(32), sample::helper()}), unsupportedVersion);
  EXPECT_ERROR(Descriptor::testingLoopback("::1", 0, Bytes(31), sample::helper()),
               invalidFingerprint);
}

TEST(InterfacePolicy, RefusesTheNamesOfVirtualInterfaces) {
  for (const char* name : {"en0", "wlp3s0", "apple0", "lobby", "eth0.5", "fifteen-bytes_1"})
    EXPECT_TRUE(HelperLANInterfacePolicy::supportsName(name)) << name;
  for (const std::string& name : {"lo"s, "lo0"s, "tun"s, "utun3"s, "bridge100"s, "pdp_ip1"s, "ap1"s,
                                  ""s, "en 0"s, "en/0"s, "en0\0"s, "sixteen-bytes_12"s})
    EXPECT_FALSE(HelperLANInterfacePolicy::supportsName(name)) << name;
}

}  // namespace
}  // namespace zavo
