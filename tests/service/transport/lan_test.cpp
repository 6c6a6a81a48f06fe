// The TLS server and the client on the two ends of a real link, both without privileges.
#include "support/control_rig.h"
#include "support/errors.h"
#include "support/samples.h"
#include "support/test_lan.h"

namespace zavo {
namespace {

struct LAN : testing::Test {
  void startOn(std::string_view host) {
    withoutPrivileges([&] {
      for (const auto& address : HelperLANInterfaceCatalog(rig.interfaces).currentAddresses())
        if (address.host == host)
          rig.server = std::make_unique<HelperControlTLSServer>(address, rig.port, rig.setup());
      if (!rig.server) throw std::runtime_error("the address is not listed");
      rig.server->start();
    });
  }

  // As a device does it: from the setup text.
  std::unique_ptr<HelperControlTLSClient> connectPhoneTo(const std::string& host) {
    const auto descriptor =
        HelperLANSetupDescriptor::fromSetupText(rig.descriptor(host).encodedSetupText());
    std::unique_ptr<HelperControlTLSClient> client;
    lan.onPhone([&] {
      withoutPrivileges([&] {
        client = std::make_unique<HelperControlTLSClient>(
            descriptor, PinnedTLSConnection::Route{rig.interfaces, hardwareNamed("phone0")},
            patientTimeouts);
      });
    });
    client->connect();
    EXPECT_EQ(client->exchange(sample::envelope()), sample::envelope());
    return client;
  }

  void expectLossAfter(const std::string& command) {
    startOn(TestLAN::helperIPv4);
    const auto client = connectPhoneTo(TestLAN::helperIPv4);
    shell(command);
    ASSERT_TRUE(rig.invalidations.reaches(1));
    EXPECT_EQ(rig.server->port(), std::nullopt);
    rig.stop();
    EXPECT_EQ(rig.invalidations.entries(), std::vector<std::size_t>{1});
  }

  TestLAN lan;
  TLSRig rig;
};

TEST_F(LAN, CarriesEnvelopesOverIPv4AndLinkLocalIPv6) {
  for (const char* host : {TestLAN::helperIPv4, TestLAN::helperLinkLocal}) {
    startOn(host);
    EXPECT_EQ(rig.server->boundInterfaceIndex(), hardwareNamed("lan0").index);
    connectPhoneTo(host);
  }
}

TEST_F(LAN, IsNotServedThroughAnotherInterface) {
  // The kernel accepts packets for any of its addresses on any link, unless the socket is bound.
  shell(
      "ip link add other0 up type veth peer name other1 && ip link set other1 up && "
      "ip address add 10.9.9.9/24 dev other0");
  awaitCarrier("other0");
  startOn("10.9.9.9");
  lan.onPhone([&] {
    shell(std::string("ip route add 10.9.9.9 via ") + TestLAN::helperIPv4);
    EXPECT_FALSE(RawPeer().connect(rig.port, "10.9.9.9"));
    EXPECT_EQ(errno, ECONNREFUSED);
  });
  shell("ip link delete other0");
}

TEST_F(LAN, StopsWhenTheAddressGoes) {
  expectLossAfter(std::string("ip address delete ") + TestLAN::helperIPv4 + "/24 dev lan0");
}

TEST_F(LAN, StopsWhenTheLinkGoesDown) { expectLossAfter("ip link set lan0 down"); }

TEST_F(LAN, StopsWhenTheLinkIsRemoved) { expectLossAfter("ip link delete lan0"); }

TEST_F(LAN, DoesNotTakeAShortageOfDescriptorsForALostInterface) {
  // The real interfaces, telling how often they could not be read.
  struct Watched : KernelNetworkInterfaces {
    mutable Journal<int> failures;

    HelperLANInterfaceSnapshot snapshot() const override {
      try {
        return KernelNetworkInterfaces::snapshot();
      } catch (const std::system_error& error) {
        failures.add(error.code().value());
        throw;
      }
    }
  } watched;

  const auto usual = rig.setup();
  HelperControlTLSServer server(HelperLANInterfaceCatalog(watched).currentAddresses().at(0),
                                rig.port, {watched, usual.identity, usual.limits, usual.callbacks});
  server.start();
  {
    const DescriptorShortage shortage;
    ASSERT_TRUE(watched.failures.reaches(1));
  }
  connectPhoneTo(TestLAN::helperIPv4);
  EXPECT_EQ(rig.invalidations.size(), 0u);
}

TEST_F(LAN, ClientGivesUpWhenItsOwnLinkGoes) {
  startOn(TestLAN::helperIPv4);
  const auto client = connectPhoneTo(TestLAN::helperIPv4);
  lan.onPhone([] { shell("ip link set phone0 down"); });
  EXPECT_THROW(client->receive(180s), Error<HelperControlTLSClientError>);
  EXPECT_ERROR(client->receive(), HelperControlTLSClientError::notConnected);
}

TEST_F(LAN, ClientRefusesAnUnfitInterfaceOrALoopbackHost) {
  const auto make = [&](const char* host, const char* interface) {
    HelperControlTLSClient(rig.descriptor(host), {rig.interfaces, hardwareNamed(interface)},
                           patientTimeouts);
  };
  EXPECT_NO_THROW(make("192.168.77.2", "lan0"));
  EXPECT_ERROR(make("192.168.77.2", "lo"), HelperControlTLSClientError::invalidEndpoint);
  EXPECT_ERROR(make("127.0.0.1", "lan0"), HelperControlTLSClientError::invalidEndpoint);
}

}  // namespace
}  // namespace zavo
