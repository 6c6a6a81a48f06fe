// An envelope echoed by the main queue, against the same bytes echoed by bare sockets and threads
// that hand them on just as often.
#include <fcntl.h>
#include <sched.h>
#include <sys/socket.h>

#include <condition_variable>
#include <mutex>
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

// A connection whose far end reads a message, calls `between`, and writes the message back.
class BareEcho {
 public:
  BareEcho(Bytes message, std::function<void()> between) : message_(std::move(message)) {
    const FileDescriptor listener = openTCPSocket(AF_INET);
    const IPAddress loopback = *IPAddress::parse("127.0.0.1");
    listenOn(listener.get(), {loopback}, 1);
    fcntl(listener.get(), F_SETFL, 0);
    fcntl(near_.get(), F_SETFL, 0);
    const auto address = SocketAddress{loopback, localPort(listener.get())}.native();
    checkSystemCall("connect", connect(near_.get(), address.get(), address.length));
    far_ = std::jthread([far = FileDescriptor(accept(listener.get(), nullptr, nullptr)),
                         buffer = message_, between]() mutable {
      while (recv(far.get(), buffer.data(), buffer.size(), MSG_WAITALL) > 0) {
        between();
        send(far.get(), buffer.data(), buffer.size(), 0);
      }
    });
  }
  ~BareEcho() { shutdown(near_.get(), SHUT_WR); }

  void operator()() {
    send(near_.get(), message_.data(), message_.size(), 0);
    recv(near_.get(), message_.data(), message_.size(), MSG_WAITALL);
  }

 private:
  Bytes message_;
  const FileDescriptor near_ = openTCPSocket(AF_INET);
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

  BareEcho echo(sample::frameOf(envelope), [] {});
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
  BareEcho echo(sample::frameOf(envelope), std::ref(bareMain));
  Hop bareClient(std::ref(echo));
  compare(state, {roundTrip, "Bare echo, 4 threads", std::ref(bareClient), limit});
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
