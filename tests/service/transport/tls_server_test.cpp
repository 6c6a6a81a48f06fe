#include "service/transport/tls_server.h"

#include <cmath>
#include <future>
#include <latch>

#include "crypto/certificate.h"
#include "support/control_rig.h"
#include "support/errors.h"
#include "support/samples.h"

namespace zavo {
namespace {

using enum HelperControlTLSServerError;
using Limits = HelperControlTLSServerLimits;
using Ending = RawPeer::Ending;

struct TLSServer : testing::Test {
  TLSRig rig;
};

TEST(TLSServerLimits, AreClampedIntoRangesThatWork) {
  const Limits::Fields least{1, 1'048'580, 0.05s, 0.1s, 0.05s};
  EXPECT_EQ(Limits({0, 0, 0s, Seconds(-INFINITY), 0s}).fields(), least);
  EXPECT_EQ(Limits({-1, -1, Seconds(NAN), Seconds(NAN), Seconds(NAN)}).fields(), least);
  EXPECT_EQ(Limits({100, 1LL << 31, 1'000s, Seconds(INFINITY), 500s}).fields(),
            (Limits::Fields{32, 16'777'216, 120s, 1'800s, 120s}));
}

TEST(SendGate, TakesUpToExactlyItsLimitUntilClosed) {
  HelperControlSendGate gate(10);
  EXPECT_TRUE(gate.reserve(4) && gate.reserve(6));
  EXPECT_FALSE(gate.reserve(1));
  gate.release(4);
  EXPECT_TRUE(gate.reserve(1));
  gate.close();
  EXPECT_FALSE(gate.reserve(1));
}

TEST_F(TLSServer, ServesOneStartAndStopsOnceForAnyNumberOfCallers) {
  rig.make();
  EXPECT_EQ(rig.server->start(), rig.port);
  EXPECT_ERROR(rig.server->start(), alreadyRunning);
  EXPECT_EQ(rig.server->boundInterfaceIndex(), rig.interfaces.loopbackIndex());
  RawPeer peer = rig.connectAndEcho();

  const auto stop = [&] {
    rig.server->stop();
    EXPECT_EQ(rig.ended.size(), 1u);
  };
  const auto other = std::async(std::launch::async, stop);
  stop();
  EXPECT_EQ(peer.awaitEnd(), Ending::abrupt);
  EXPECT_EQ(rig.server->port(), std::nullopt);
  EXPECT_ERROR(rig.server->boundInterfaceIndex(), stopped);
  EXPECT_ERROR(rig.server->start(), stopped);
  EXPECT_EQ(rig.invalidations.size(), 0u);
}

TEST_F(TLSServer, SaysWhyItCannotStartAndLeavesNothingOpen) {
  const auto good = rig.identity;
  const std::size_t descriptors = openDescriptorCount();
  const std::pair<std::function<void()>, HelperControlTLSServerError> cases[] = {
      {[&] { rig.identity.notValidAfter = currentDate(); }, identityExpired},
      {[&] { rig.identity.notValidBefore = currentDate() + 1h; }, identityExpired},
      {[&] { rig.identity.certificateDER.pop_back(); }, startFailed},
      {[&] { rig.identity.privateKeyDER = P256PrivateKey::generate().der(); }, startFailed},
      {[&] { rig.interfaceStillValid = [] { return false; }; }, interfaceUnavailable},
      {[&] { rig.interfaceStillValid = [calls = 0]() mutable { return ++calls == 1; }; },
       interfaceUnavailable},
  };
  for (const auto& [spoil, error] : cases) {
    rig.identity = good;
    spoil();
    EXPECT_ERROR(rig.start(), error);
    EXPECT_EQ(openDescriptorCount(), descriptors);
  }
}

TEST_F(TLSServer, NeverListensWithoutAnInterfaceToBindTo) {
  struct NoLoopback : KernelNetworkInterfaces {
    std::uint32_t loopbackIndex() const override { return 0; }
  } interfaces;
  HelperControlTLSServer server(
      HelperLANBinding::testingLoopback("127.0.0.1", 0), rig.interfaceStillValid,
      {interfaces, rig.identity, Limits(rig.limits), rig.setup().callbacks});
  EXPECT_ERROR(server.start(), invalidBinding);
}

TEST_F(TLSServer, CanBeStartedAgainOnceThePortIsFree) {
  TCPRig squatter;
  squatter.start();
  EXPECT_ERROR(rig.start(), startFailed);
  squatter.stop();
  rig.server->start();
  rig.connectAndEcho();
}

TEST_F(TLSServer, IsStoppedByACancellationOnlyOnceItsStartHasBegun) {
  std::stop_source early, midway;
  rig.interfaceStillValid = [&] { return midway.request_stop(); };
  rig.make();
  early.request_stop();
  EXPECT_THROW(rig.server->start(early.get_token()), Cancelled);
  EXPECT_THROW(rig.server->start(midway.get_token()), Cancelled);
  EXPECT_ERROR(rig.server->start(), stopped);
  EXPECT_FALSE(RawPeer().connect(rig.port));
}

TEST_F(TLSServer, RefusesTLS12AndPlainFrames) {
  rig.start();
  RawPeer old, plain;
  ASSERT_TRUE(old.connect(rig.port) && plain.connect(rig.port));
  EXPECT_FALSE(old.startTLS(RawPeer::TLSVersion::v12));
  plain.send(sample::frames(1));
  EXPECT_TRUE(rig.ended.reaches(2));
  EXPECT_EQ(rig.received.size(), 0u);
}

TEST_F(TLSServer, SurvivesAPeerThatDropsAtAnyStepOfTheHandshake) {
  rig.start();
  const Bytes hello = RawPeer::clientHello();
  std::size_t dropped = 0;
  for (std::size_t length :
       {std::size_t{0}, std::size_t{1}, std::size_t{5}, hello.size() - 1, hello.size()}) {
    for (bool reset : {false, true}) {
      RawPeer peer;
      ASSERT_TRUE(peer.connect(rig.port));
      peer.send(ByteView(hello).first(length));
      ASSERT_TRUE(OtherThreads().fallAsleep());
      reset ? peer.abort() : peer.endOutput();
      ASSERT_TRUE(rig.ended.reaches(++dropped));
    }
  }
  RawPeer next = rig.connectAndEcho();
  EXPECT_EQ(rig.ended.size(), dropped);
}

TEST_F(TLSServer, DeliversNoneOfNineFramesInOneRead) {
  rig.start();
  RawPeer peer = rig.connect();
  peer.send(sample::frames(9));
  EXPECT_EQ(peer.awaitEnd(), Ending::abrupt);
  EXPECT_EQ(rig.received.size(), 0u);
}

TEST_F(TLSServer, CutsOffAPeerThatDripsItsHandshake) {
  rig.limits.handshakeTimeout = 0.05s;
  rig.start();
  RawPeer peer;
  ASSERT_TRUE(peer.connect(rig.port));
  peer.send(Bytes{0x16, 3, 1, 0x3f, 0xff});
  std::size_t dripped = 0;
  EXPECT_TRUE(eventually([&] { return peer.send(Bytes{1}), ++dripped, rig.ended.size() == 1; }));
  EXPECT_LT(dripped, 0x3fffu) << "the record was completed first";
}

TEST_F(TLSServer, CutsOffAPeerThatDripsAFrame) {
  rig.limits.partialFrameTimeout = 0.05s;
  rig.start();
  RawPeer peer = rig.connect();
  peer.send(Bytes{0, 0x10, 0, 0});
  EXPECT_TRUE(eventually([&] { return peer.send(asBytes(" ")), rig.ended.size() == 1; }));
}

TEST_F(TLSServer, KeepsAPeerThatMakesProgressAndCutsItOffOnceIdle) {
  rig.limits = {4, 0, 1s, 1s, 1s};
  rig.start();
  RawPeer peer = rig.connect();
  // Each piece completes a frame and begins the next, for longer than any of the time-outs.
  const Bytes frame = sample::frames(1);
  const Bytes head(frame.begin(), frame.begin() + 10), tail(frame.begin() + 10, frame.end());
  peer.send(head);
  for (const Uptime end = currentUptime() + 1.2s; currentUptime() < end;
       std::this_thread::sleep_for(10ms)) {
    peer.send(tail + head);
    ASSERT_EQ(peer.receive(), sample::envelope());
  }
  peer.send(tail);
  EXPECT_EQ(peer.receive(), sample::envelope());
  EXPECT_EQ(peer.awaitEnd(), Ending::abrupt);
}

TEST_F(TLSServer, MarksAConnectionInactiveBeforeReportingItsID) {
  Journal<HelperControlTLSConnection::Pointer> connections;
  auto setup = rig.setup();
  setup.callbacks.onEnvelope = [&](const auto&, const auto& connection) {
    connections.add(connection);
  };
  setup.callbacks.onDisconnect = [&](const Uuid& id) {
    EXPECT_EQ(id, connections.entries().at(0)->id());
    EXPECT_FALSE(connections.entries().at(0)->isActive());
    rig.ended.add(id.text());
  };
  HelperControlTLSServer server(
      HelperLANBinding::testingLoopback("127.0.0.1", 0), [] { return true; }, setup);
  RawPeer peer;
  ASSERT_TRUE(peer.connect(server.start()) && peer.startTLS() && peer.send(sample::frames(1)) &&
              connections.reaches(1));
  const auto connection = connections.entries()[0];
  EXPECT_TRUE(connection->isActive());
  EXPECT_EQ(connection->boundInterfaceIndex(), rig.interfaces.loopbackIndex());

  server.disconnectAll();
  EXPECT_EQ(rig.ended.size(), 1u);
  EXPECT_FALSE(connection->send(sample::envelope()));
}

TEST_F(TLSServer, NoticesALostInterfaceAtTheNextConnection) {
  std::atomic<bool> valid = true;
  rig.interfaceStillValid = [&] { return valid.load(); };
  rig.start();
  RawPeer earlier = rig.connectAndEcho();
  valid = false;
  RawPeer later;
  EXPECT_FALSE(later.connect(rig.port) && later.startTLS());

  ASSERT_TRUE(rig.invalidations.reaches(1));
  EXPECT_ERROR(rig.server->start(), stopped);
  rig.stop();
  EXPECT_EQ(rig.invalidations.entries(), std::vector<std::size_t>{1});
}

TEST_F(TLSServer, MayBeDroppedInsideItsOwnCallback) {
  std::latch started(1), dropped(1);
  rig.respond = [&](const auto&, const auto&) {
    started.wait();
    rig.server.reset();
    dropped.count_down();
  };
  const std::size_t descriptors = openDescriptorCount();
  rig.start();
  started.count_down();
  rig.connect().send(sample::frames(1));
  dropped.wait();
  EXPECT_TRUE(rig.ended.reaches(1));
  EXPECT_TRUE(eventually([&] { return openDescriptorCount() == descriptors; }));
}

}  // namespace
}  // namespace zavo
