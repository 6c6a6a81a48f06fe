#include "companion/control_tls_client.h"

#include <cmath>
#include <future>

#include "net/tcp_socket.h"
#include "service/trust/tls_identity_store.h"
#include "support/control_rig.h"
#include "support/errors.h"
#include "support/samples.h"

namespace zavo {
namespace {

using enum HelperControlTLSClientError;
using Client = HelperControlTLSClient;

// A helper that does only what the test tells it to.
struct ControlClient : testing::Test {
  ControlClient() {
    listenOn(listener.get(), {*IPAddress::parse("127.0.0.1"), ControlRig::port}, 4);
  }

  std::future<RawPeer> serve(RawPeer::TLSVersion highest = RawPeer::TLSVersion::v13) {
    return std::async(std::launch::async, [this, highest] {
      RawPeer helper = RawPeer::acceptedFrom(listener.get());
      helper.serveTLS(rig.identity, highest);
      return helper;
    });
  }

  RawPeer connect(Client& client) {
    auto helper = serve();
    client.connect();
    return helper.get();
  }

  Client makeClient(Client::Timeouts timeouts = patientTimeouts) {
    return Client::testing(rig.descriptor(), timeouts);
  }

  TLSRig rig;
  FileDescriptor listener = openTCPSocket(AF_INET);
};

TEST(ControlClientTimeouts, AreUsableWhateverIsGiven) {
  const Client::Timeouts odd(0s, Seconds(NAN), Seconds(INFINITY)), extreme(0.01s, 1'000s, -1s);
  EXPECT_EQ((std::array{odd.connect, odd.operation, odd.partialFrame}),
            (std::array<Seconds, 3>{10s, 10s, 10s}));
  EXPECT_EQ((std::array{extreme.connect, extreme.operation, extreme.partialFrame}),
            (std::array<Seconds, 3>{0.05s, 300s, 10s}));
}

TEST(ClientCompletion, KeepsOnlyTheFirstResult) {
  ClientCompletion early, late;
  EXPECT_TRUE(early.finish(Bytes{1}));
  EXPECT_FALSE(early.finish(PinnedTLSError::disconnected));
  EXPECT_EQ(early.wait({Patience::after(0s)}), ClientCompletion::Result(Bytes{1}));

  EXPECT_EQ(late.wait({Patience::after(0s)}), ClientCompletion::Result(PinnedTLSError::timedOut));
  EXPECT_FALSE(late.finish(Bytes{1}));
}

TEST_F(ControlClient, TalksToTheRealServerOverIPv6LoopbackOnce) {
  rig.make("::1");
  rig.server->start();
  auto client = Client::testing(rig.descriptor("::1"), patientTimeouts);
  EXPECT_ERROR(client.send(sample::envelope()), notConnected);
  client.connect();
  EXPECT_ERROR(client.connect(), alreadyConnected);
  EXPECT_ERROR(client.send(sample::largeEnvelope(600'000)), protocolViolation);
  EXPECT_EQ(client.exchange(sample::largeEnvelope(500'000)), sample::largeEnvelope(500'000));

  client.disconnect();
  client.disconnect();
  EXPECT_ERROR(client.receive(), notConnected);
  EXPECT_ERROR(client.connect(), alreadyConnected);
  EXPECT_TRUE(rig.ended.reaches(1));
}

TEST_F(ControlClient, IsMadeWithoutAnInterfaceOnlyForLoopback) {
  for (const char* host : {"127.0.0.2", "192.168.1.20"})
    EXPECT_ERROR(Client::testing(rig.descriptor(host), patientTimeouts), invalidEndpoint) << host;
  EXPECT_EQ(makeClient().endpointDescription(), "127.0.0.1:5910");
}

TEST_F(ControlClient, TrustsOnlyThePinnedCertificateWhileItHoldsUp) {
  using Store = HelperControlTLSIdentityStore;
  auto unpinned = Store::generate(currentDate());
  unpinned.certificateSHA256[0] ^= 1;
  auto forged = Store::generate(currentDate());
  forged.certificateDER.back() ^= 1;
  forged.certificateSHA256 = sha256(forged.certificateDER);

  for (const auto& identity : {unpinned, forged, Store::generate(currentDate() - 366 * 24h),
                               Store::generate(currentDate() + 1h)}) {
    rig.identity = identity;
    auto client = makeClient();
    EXPECT_ERROR(connect(client), untrustedCertificate);
    EXPECT_ERROR(client.send(sample::envelope()), notConnected);
  }
}

TEST_F(ControlClient, DiffersFromADigestOnlyConnectionWhichIgnoresDates) {
  rig.identity = HelperControlTLSIdentityStore::generate(currentDate() - 366 * 24h);
  PinnedTLSConnection connection({"127.0.0.1", rig.port, rig.identity.certificateSHA256,
                                  PinnedTLSConnection::LeafCheck::digestOnly});
  const auto helper = serve();
  EXPECT_EQ(connection.connect({Patience::after(30s)}), rig.identity.certificateDER);
}

TEST_F(ControlClient, SaysWhyItCouldNotConnect) {
  {
    const auto old = serve(RawPeer::TLSVersion::v12);
    EXPECT_ERROR(makeClient().connect(), connectFailed);
  }
  EXPECT_ERROR(makeClient({0.05s, 30s, 30s}).connect(), timedOut);
  listener = {};
  EXPECT_ERROR(makeClient().connect(), connectFailed);
}

TEST_F(ControlClient, ReturnsEnvelopesOfOneChunkInOrder) {
  auto client = makeClient();
  RawPeer helper = connect(client);
  helper.send(sample::frames(2));
  EXPECT_EQ(client.receive(), sample::envelope(0));
  EXPECT_EQ(client.exchange(sample::envelope(7)), sample::envelope(1));
  EXPECT_EQ(helper.receive(), sample::envelope(7));
}

TEST_F(ControlClient, TellsABrokenStreamFromOneThatEnded) {
  const std::pair<Bytes, HelperControlTLSClientError> cases[] = {
      {{}, disconnected},
      {{0, 0, 0, 9, '{'}, protocolViolation},
      {{0, 0, 0, 0}, protocolViolation},
      {sample::frames(9), protocolViolation},
  };
  for (const auto& [last, error] : cases) {
    auto client = makeClient();
    connect(client).send(last);
    EXPECT_ERROR(client.receive(), error);
    EXPECT_ERROR(client.receive(), notConnected);
  }
}

TEST_F(ControlClient, TimesOutOnSilenceOnADrippedFrameAndOnAHelperThatNeverReads) {
  auto waiting = makeClient();
  const RawPeer silent = connect(waiting);
  EXPECT_ERROR(waiting.receive(0.05s), timedOut);

  auto reading = makeClient({30s, 180s, 0.05s});
  RawPeer dripping = connect(reading);
  dripping.send(Bytes{0, 0x10, 0, 0});
  auto outcome = std::async(std::launch::async, [&] { EXPECT_ERROR(reading.receive(), timedOut); });
  EXPECT_TRUE(eventually([&] { return !dripping.send(asBytes(" ")); }));

  auto writing = makeClient({30s, 0.05s, 30s});
  const RawPeer deaf = connect(writing);
  const auto flood = [&, large = sample::largeEnvelope(500'000)] {
    for (int round = 0; round < 100; ++round) writing.send(large);
  };
  EXPECT_ERROR(flood(), timedOut);
}

TEST_F(ControlClient, LetsAnotherThreadEndAnOperationButNotJoinIt) {
  for (auto ending : {cancelled, disconnected}) {
    auto client = makeClient();
    RawPeer helper = connect(client);
    std::stop_source cancellation;
    const auto first = std::async(std::launch::async, [&] {
      EXPECT_ERROR(client.exchange(sample::envelope(), std::nullopt, cancellation.get_token()),
                   ending);
    });
    ASSERT_TRUE(helper.receive());
    EXPECT_ERROR(client.send(sample::envelope()), overlappingOperation);

    ASSERT_TRUE(OtherThreads().fallAsleep());
    ending == cancelled ? void(cancellation.request_stop()) : client.disconnect();
    EXPECT_NE(helper.awaitEnd(), RawPeer::Ending::none);
  }
}

}  // namespace
}  // namespace zavo
