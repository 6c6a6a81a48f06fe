// What a session can count on, whichever listener its connection came through.
#include <gtest/gtest.h>

#include <set>

#include "service/transport/unanswered_limit.h"
#include "support/control_rig.h"
#include "support/samples.h"

namespace zavo {
namespace {

using Ending = RawPeer::Ending;
using Handle = ControlRig::Handle;

const HelperTransportEnvelope large = sample::largeEnvelope(500'000);
const HelperTransportEnvelope farewell{HelperServiceFailure::pairingDenied};

enum class Kind { plain, tls };

std::unique_ptr<ControlRig> makeRig(Kind kind) {
  if (kind == Kind::plain) return std::make_unique<TCPRig>();
  return std::make_unique<TLSRig>();
}

// Names the test.
void PrintTo(Kind kind, std::ostream* out) { *out << rawValue(kind); }

class Transport : public testing::TestWithParam<Kind> {
 protected:
  // After the server has stopped: each connection was reported, and none twice.
  void expectReported(std::size_t connections) {
    rig->stop();
    const auto ended = rig->ended.entries();
    EXPECT_EQ(ended.size(), connections);
    EXPECT_EQ(std::set(ended.begin(), ended.end()).size(), ended.size());
  }

  const std::unique_ptr<ControlRig> rig = makeRig(GetParam());
};

INSTANTIATE_TEST_SUITE_P(Either, Transport, testing::Values(Kind::plain, Kind::tls));

TEST_P(Transport, CarriesEnvelopesInOrderHoweverTheyAreCut) {
  rig->start();
  RawPeer peer = rig->connect();
  for (std::uint8_t byte : sample::frameOf(farewell)) peer.send(Bytes{byte});
  peer.send(sample::frames(8));
  peer.send(sample::frameOf(large));

  EXPECT_EQ(peer.receive(), farewell);
  for (std::uint8_t number = 0; number < 8; ++number)
    EXPECT_EQ(peer.receive(), sample::envelope(number));
  EXPECT_EQ(peer.receive(), large);

  rig->senders.entries().front().send(sample::message());
  EXPECT_EQ(peer.receive(), HelperTransportEnvelope{sample::message()});
  rig->connectAndEcho();
  const auto senders = rig->senders.entries();
  EXPECT_EQ(senders[0].id, senders[1].id);
  EXPECT_NE(senders[0].id, senders.back().id);
}

TEST_P(Transport, EndsOnlyTheConnectionThatSentABadFrame) {
  rig->start();
  RawPeer bystander = rig->connectAndEcho();
  const Bytes faults[] = {{0, 0, 0, 0},
                          {0, 0x10, 0, 1},
                          toBytes("GET / HTTP/1.1\r\n"),
                          sample::frameOf("{}"),
                          sample::frameOf(std::string(500'000, '['))};
  for (const Bytes& fault : faults) {
    RawPeer peer = rig->connect();
    peer.send(fault);
    EXPECT_EQ(peer.receive(), std::nullopt);
    EXPECT_NE(peer.awaitEnd(), Ending::none);
  }
  EXPECT_TRUE(rig->echoes(bystander));
  EXPECT_EQ(rig->received.size(), 2u);
  expectReported(std::size(faults) + 1);
}

TEST_P(Transport, TurnsAwayAConnectionOverTheLimitUnreported) {
  rig->start();
  std::vector<RawPeer> peers;
  while (peers.size() < rig->connectionLimit()) peers.push_back(rig->connectAndEcho());
  RawPeer surplus;
  ASSERT_TRUE(surplus.connect(rig->port));
  EXPECT_NE(surplus.awaitEnd(), Ending::none);

  peers.pop_back();
  ASSERT_TRUE(rig->ended.reaches(1));
  rig->connectAndEcho();
  expectReported(rig->connectionLimit() + 1);
}

TEST_P(Transport, GoesOnListeningAfterDisconnectingEveryone) {
  rig->start();
  RawPeer peers[] = {rig->connectAndEcho(), rig->connectAndEcho(), rig->connectAndEcho()};
  rig->disconnectAll();
  for (RawPeer& peer : peers) EXPECT_NE(peer.awaitEnd(), Ending::none);
  rig->connectAndEcho();
  expectReported(4);
}

TEST_P(Transport, ListensAgainAtOnceAfterStoppingWithAClientConnected) {
  rig->start();
  RawPeer peer = rig->connectAndEcho();
  rig->stop();
  EXPECT_FALSE(RawPeer().connect(rig->port));
  rig->start();
  rig->connectAndEcho();
}

TEST_P(Transport, DeliversTheLastRepliesToAPeerThatIsStillTalking) {
  rig->respond = [](const auto&, const Handle& connection) {
    connection.send(large);
    connection.send(farewell);
    connection.finish();
  };
  rig->start();
  {
    RawPeer peer = rig->connect();
    peer.send(sample::frames(1));
    ASSERT_TRUE(rig->received.reaches(1));
    ASSERT_TRUE(OtherThreads().fallAsleep());
    for (int round = 0; round < 20; ++round) EXPECT_TRUE(peer.send(sample::frames(8)));

    EXPECT_EQ(peer.receive(), large);
    EXPECT_EQ(peer.receive(), farewell);
    EXPECT_EQ(peer.awaitEnd(), Ending::orderly);
  }
  EXPECT_TRUE(rig->ended.reaches(1));
  EXPECT_EQ(rig->received.size(), 1u);
  expectReported(1);
}

// An owner that answers later, as a session does once the keyring has: the connection reads no
// further while too many wait, refuses nothing meanwhile, and answers all that came before the
// peer's end before it finishes.
TEST_P(Transport, HoldsBackAPeerThatSendsFasterThanItIsAnsweredAndServesItAll) {
  rig->answersAtOnce = false;
  rig->start();
  RawPeer peer = rig->connect();
  constexpr std::size_t batches = 38, perBatch = 8, total = batches * perBatch;
  for (std::size_t batch = 0; batch < batches; ++batch)
    ASSERT_TRUE(peer.send(sample::frames(perBatch)));
  peer.endOutput();
  ASSERT_TRUE(OtherThreads().fallAsleep());
  EXPECT_GE(rig->received.size(), maximumUnansweredEnvelopes);
  EXPECT_LE(rig->received.size(), maximumUnansweredEnvelopes + perBatch);

  for (std::size_t answered = 0; answered < total; ++answered) {
    ASSERT_TRUE(rig->senders.reaches(answered + 1));
    EXPECT_EQ(rig->ended.size(), 0u);
    rig->senders.entries()[answered].answered();
  }
  for (std::size_t echo = 0; echo < total; ++echo)
    ASSERT_EQ(peer.receive(), sample::envelope(std::uint8_t(echo % perBatch))) << echo;
  EXPECT_EQ(peer.awaitEnd(), Ending::orderly);
  EXPECT_EQ(rig->received.size(), total);
  expectReported(1);
}

TEST_P(Transport, DoesNotWaitLongForThePeersEndAfterFinishing) {
  rig->start();
  RawPeer peer = rig->connectAndEcho();
  rig->senders.entries()[0].finish();
  rig->senders.entries()[0].finish();
  EXPECT_EQ(peer.awaitEnd(), Ending::orderly);
  EXPECT_TRUE(OtherThreads().fallAsleep());
  rig->letPass(2s);
  EXPECT_TRUE(rig->ended.reaches(1));
  expectReported(1);
}

TEST_P(Transport, CutsOffAPeerThatNeverReads) {
  rig->start();
  RawPeer peer = rig->connectAndEcho();
  const Handle connection = rig->senders.entries()[0];
  // Far more than the kernel's buffers and the budget hold together.
  for (int sent = 0; sent < 40 && rig->ended.size() == 0; ++sent) {
    connection.send(large);
    ASSERT_TRUE(OtherThreads().fallAsleep());
  }
  EXPECT_EQ(rig->ended.size(), 1u);
  rig->connectAndEcho();
  expectReported(2);
}

TEST_P(Transport, EndsAConnectionOnCancelAndOnAReplyTooLargeToFrame) {
  rig->start();
  RawPeer peers[] = {rig->connectAndEcho(), rig->connectAndEcho()};
  rig->senders.entries()[0].cancel();
  rig->senders.entries()[1].send(sample::largeEnvelope(600'000));
  for (RawPeer& peer : peers) EXPECT_EQ(peer.receive(), std::nullopt);
  expectReported(2);

  for (const Handle& late : rig->senders.entries()) {
    late.send(farewell);
    late.finish();
    late.cancel();
  }
  expectReported(2);
}

TEST_P(Transport, SurvivesPeersThatVanishWhileBeingAnswered) {
  rig->respond = [](const auto&, const Handle& connection) { connection.send(large); };
  rig->start();
  const std::size_t descriptors = openDescriptorCount();
  for (std::size_t round = 1; round <= 6; ++round) {
    {
      RawPeer peer = rig->connect();
      peer.send(sample::frames(2));
      if (round % 2 == 0) peer.abort();
    }
    ASSERT_TRUE(rig->ended.reaches(round));
  }
  EXPECT_EQ(openDescriptorCount(), descriptors);
  expectReported(6);
}

TEST_P(Transport, WaitsOutAShortageOfDescriptorsWithoutSpinning) {
  rig->start();
  RawPeer established = rig->connectAndEcho();
  RawPeer waiting;
  const OtherThreads threads;
  {
    const DescriptorShortage shortage;
    ASSERT_TRUE(waiting.connect(rig->port));
    EXPECT_TRUE(threads.fallAsleep());
    EXPECT_TRUE(rig->echoes(established));
  }
  rig->letPass(1s);
  EXPECT_TRUE(rig->greet(waiting) && rig->echoes(waiting));
}

TEST_P(Transport, LeavesNoDescriptorToAChildProcess) {
  const std::string inherited = shell("ls /proc/self/fd");
  rig->start();
  RawPeer peer = rig->connectAndEcho();
  EXPECT_EQ(shell("ls /proc/self/fd"), inherited);
}

}  // namespace
}  // namespace zavo
