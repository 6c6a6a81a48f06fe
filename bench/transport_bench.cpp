// An envelope echoed by the main queue, against the same bytes echoed by bare sockets and threads
// that hand them on just as often.
#include <sched.h>

#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "comparison.h"
#include "net/tcp_socket.h"
#include "support/control_rig.h"
#include "support/samples.h"

namespace zavo {
namespace {

// Keeps this thread, and those that it starts, on one core. Waking a thread on another core costs
// more than a whole echo, so the ratio would otherwise show where the scheduler put which thread.
class OneCore {
 public:
  OneCore() {
    sched_getaffinity(0, sizeof usual_, &usual_);
    cpu_set_t current{};
    CPU_SET(static_cast<unsigned>(sched_getcpu()), &current);
    sched_setaffinity(0, sizeof current, &current);
  }
  ~OneCore() { sched_setaffinity(0, sizeof usual_, &usual_); }

 private:
  cpu_set_t usual_;
};

// A thread that does one fixed job whenever it is called, while the caller waits.
class Hop {
 public:
  explicit Hop(std::function<void()> job)
      : thread_([this, job] {
          while (awaitTurn(Turn::worker)) {
            job();
            pass(Turn::caller);
          }
        }) {}
  ~Hop() { pass(Turn::nobody); }

  void operator()() {
    pass(Turn::worker);
    awaitTurn(Turn::caller);
  }

 private:
  enum class Turn { caller, worker, nobody };

  void pass(Turn next) {
    std::unique_lock guard(lock_);
    turn_ = next;
    guard.unlock();
    changed_.notify_one();
  }

  bool awaitTurn(Turn mine) {
    std::unique_lock guard(lock_);
    changed_.wait(guard, [&] { return turn_ == mine || turn_ == Turn::nobody; });
    return turn_ == mine;
  }

  std::mutex lock_;
  std::condition_variable changed_;
  Turn turn_ = Turn::caller;
  std::jthread thread_;
};

// A connection, with TLS or without, whose far end reads a frame, calls `between`, and writes the
// frame back, on bare blocking sockets. The near end sends an envelope and reads the answer as the
// device of our rows does, encoding the one and decoding the other, so that both sides of a
// comparison pay the same client.
class BareEcho {
 public:
  BareEcho(HelperTransportEnvelope envelope, std::function<void()> between,
           const HelperControlTLSIdentity* identity = nullptr)
      : envelope_(std::move(envelope)) {
    FileDescriptor listener = openTCPSocket(AF_INET);
    listenOn(listener.get(), {*IPAddress::parse("127.0.0.1")}, 1);
    const std::uint16_t port = localPort(listener.get());
    far_ = std::jthread([listener = std::move(listener), between, identity] {
      RawPeer far = RawPeer::acceptedFrom(listener.get());
      if (identity && !far.serveTLS(*identity)) return;
      while (const auto payload = far.receivePayload()) {
        between();
        far.send(HelperTransportFrameCodec::encode(*payload));
      }
    });
    if (!near_.connect(port) || (identity && !near_.startTLS()))
      throw std::runtime_error("the bare echo did not connect");
  }
  ~BareEcho() { near_.endOutput(); }

  void operator()() {
    near_.send(sample::frameOf(envelope_));
    benchmark::DoNotOptimize(near_.receive().value());
  }

 private:
  const HelperTransportEnvelope envelope_;
  RawPeer near_;
  std::jthread far_;
};

void plainRoundTrip(benchmark::State& state, const HelperTransportEnvelope& envelope,
                    std::optional<double> limit) {
  const OneCore oneCore;
  TCPRig rig;
  rig.recordsEnvelopes = false;
  rig.start();
  RawPeer peer = rig.connect();
  const auto roundTrip = [&] {
    peer.send(sample::frameOf(envelope));
    benchmark::DoNotOptimize(peer.receive().value());
  };

  BareEcho echo(envelope, [] {});
  compare(state, {roundTrip, "Bare echo, 2 threads", std::ref(echo), limit});
}

void tlsRoundTrip(benchmark::State& state, const HelperTransportEnvelope& envelope,
                  std::optional<double> limit) {
  const OneCore oneCore;
  QueueThread main;
  TLSRig rig;
  rig.recordsEnvelopes = false;
  rig.respond = [&](const auto& received, const auto& connection) {
    main.queue().post([=] { connection.send(received); });
  };
  rig.start();
  auto client = HelperControlTLSClient::testing(rig.descriptor(), patientTimeouts);
  client.connect();
  const auto roundTrip = [&] { benchmark::DoNotOptimize(client.exchange(envelope)); };

  Hop bareMain([] {});
  BareEcho echo(envelope, std::ref(bareMain), &rig.identity);
  Hop bareClient(std::ref(echo));
  compare(state, {roundTrip, "Bare TLS echo, 4 threads", std::ref(bareClient), limit});
}

// A small request may take twice the bare echo, plain or TLS.
constexpr double smallRequestLimit = 2;
// A chunk's round trip is mostly JSON, base64 and encryption, which a bare echo does not do.
constexpr std::size_t chunkRequestByteCount = 178'000;

const bool rows[] = {
    addRow("Round trip of a request, plain",
           [](auto& state) { plainRoundTrip(state, {sample::message()}, smallRequestLimit); }),
    addRow("Round trip of a request, TLS",
           [](auto& state) { tlsRoundTrip(state, {sample::message()}, smallRequestLimit); }),
    addRow("Round trip of a 128 KiB chunk, plain",
           [](auto& state) {
             plainRoundTrip(state, sample::largeEnvelope(chunkRequestByteCount), std::nullopt);
           }),
    addRow("Round trip of a 128 KiB chunk, TLS",
           [](auto& state) {
             tlsRoundTrip(state, sample::largeEnvelope(chunkRequestByteCount), std::nullopt);
           }),
};

}  // namespace
}  // namespace zavo
