#include "service/transport/tcp_server.h"

#include "net/tcp_socket.h"
#include "support/control_rig.h"
#include "support/errors.h"
#include "support/samples.h"

namespace zavo {
namespace {

using State = HelperTCPServerState;
using Fault = HelperTCPServerError;
using Ending = RawPeer::Ending;

struct TCPServer : testing::Test {
  TCPRig rig;
};

TEST_F(TCPServer, BindsOnlyLoopbackOrATailscaleAddress) {
  const auto make = [&](std::uint16_t port, const std::string& host) {
    return HelperTCPServer(port, host, rig.main.queue(), rig.callbacks());
  };
  EXPECT_ERROR(make(0, "nonsense"), Fault::invalidPort);
  for (const char* host : {"127.0.0.1", "100.64.0.1", "100.127.255.254"})
    EXPECT_NO_THROW(make(1, host)) << host;
  for (const char* host :
       {"0.0.0.0", "127.0.0.2", "localhost", "::1", "192.168.1.20", "100.63.255.255", "100.128.0.1",
        "101.64.0.1", "100.64.1", "100.64.1.1.1", "100.64..1", "100.64.0.256", ""})
    EXPECT_ERROR(make(1, host), Fault::invalidBindAddress) << host;

  auto unparsable = make(1, "100.64.0.+1");
  EXPECT_ERROR(unparsable.start(), Fault::invalidBindAddress);
}

TEST_F(TCPServer, ReportsItsStatesAndStartsAfterAFailure) {
  FileDescriptor squatter = openTCPSocket(AF_INET);
  listenOn(squatter.get(), {*IPAddress::parse("127.0.0.1"), rig.port}, 1);
  EXPECT_ERROR(rig.start(), Fault::SystemCall{"bind", EADDRINUSE});

  squatter = {};
  rig.main.sync([&] {
    rig.server->start();
    rig.server->start();
  });
  RawPeer peer = rig.connectAndEcho();
  rig.main.sync([&] { rig.server->cancel(); });

  EXPECT_NE(peer.awaitEnd(), Ending::none);
  EXPECT_FALSE(RawPeer().connect(rig.port));
  EXPECT_EQ(rig.states.entries(), (std::vector<State>{{State::starting},
                                                      {State::failed},
                                                      {State::starting},
                                                      {State::Ready{rig.port}},
                                                      {State::cancelled}}));
}

TEST_F(TCPServer, DeliversAnyNumberOfFramesUpToABadOne) {
  rig.start();
  RawPeer peer = rig.connect();
  peer.send(sample::frames(20) + sample::frameOf("{}") + sample::frames(1));
  ASSERT_TRUE(rig.ended.reaches(1));
  EXPECT_EQ(rig.received.size(), 20u);
}

TEST_F(TCPServer, AnswersAPeerThatHasEndedItsSideAndThenCloses) {
  const auto large = sample::largeEnvelope(500'000);
  rig.respond = [&](const auto&, const auto& connection) { connection.send(large); };
  rig.start();
  RawPeer peer = rig.connect();
  peer.send(sample::frames(2));
  peer.endOutput();
  EXPECT_TRUE(OtherThreads().fallAsleep());
  EXPECT_EQ(peer.receive(), large);
  EXPECT_EQ(peer.receive(), large);
  EXPECT_EQ(peer.awaitEnd(), Ending::orderly);
  EXPECT_TRUE(rig.ended.reaches(1));
}

TEST_F(TCPServer, DropsWhatIsSentAfterFinishing) {
  rig.respond = [](const auto& envelope, const auto& connection) {
    connection.send(envelope);
    connection.finish();
    connection.send(envelope);
  };
  rig.start();
  EXPECT_EQ(rig.connectAndEcho().receive(), std::nullopt);
}

TEST_F(TCPServer, EndsAConnectionThatIsSilentFor135Seconds) {
  rig.start();
  RawPeer peer = rig.connectAndEcho();
  rig.letPass(130s);
  ASSERT_TRUE(rig.echoes(peer));
  rig.letPass(130s);
  EXPECT_EQ(rig.ended.size(), 0u);
  rig.letPass(5s);
  EXPECT_EQ(rig.ended.size(), 1u);
}

TEST_F(TCPServer, EndsEvenABusyConnectionAfter1810Seconds) {
  rig.start();
  RawPeer peer = rig.connectAndEcho();
  for (int round = 0; round < 18; ++round) {
    rig.letPass(100.5s);
    ASSERT_TRUE(rig.echoes(peer));
  }
  rig.letPass(1s);
  EXPECT_EQ(rig.ended.size(), 1u);
}

TEST_F(TCPServer, MayBeDroppedInsideItsOwnCallback) {
  rig.respond = [&](const auto&, const auto&) { rig.server.reset(); };
  rig.start();
  RawPeer peer = rig.connect();
  peer.send(sample::frames(2));
  EXPECT_TRUE(rig.ended.reaches(1));
}

}  // namespace
}  // namespace zavo
