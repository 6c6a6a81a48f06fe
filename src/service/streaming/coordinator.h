// The one screen stream of the helper, whatever number of sessions are open: starts a stream
// server for a session's request, hands back the lease that ends it, and refuses a second stream
// while one is starting, running or stopping. Made once, when the helper's key is loaded.
//
// Any thread. Completions and `done` callbacks run on the thread that finished the work, with no
// lock held: the caller posts them to its own queue.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <variant>
#include <vector>

#include "service/streaming/stream_lease.h"
#include "service/streaming/stream_server.h"

namespace zavo {

class HelperVideoStreamCoordinator
    : public std::enable_shared_from_this<HelperVideoStreamCoordinator> {
 public:
  using IsPaired = VideoStreamAdmission::IsPaired;
  using Environment = VideoStreamTLSServer::Environment;

  // `isPaired` is asked from any thread, for as long as a stream runs.
  static std::shared_ptr<HelperVideoStreamCoordinator> create(Ed25519PrivateKey helperKey,
                                                              IsPaired isPaired,
                                                              Environment environment);
  ~HelperVideoStreamCoordinator();

  // Starts a stream on the address, and the LAN interface if any, on which the session's control
  // connection was accepted. The completion gets the lease, `busy`, `generationExhausted`,
  // `cancelled` when `stopAll` overtook the start, or the server's own error.
  void make(HelperVideoStreamSetup setup, std::string host,
            std::optional<HelperLANInterfaceAddress> lanInterface,
            HelperVideoStreamCompletion completion);

  // Ends whatever stream there is; `done` once it has stopped.
  void stopAll(std::function<void()> done = [] {});

  // Frees the slot of the active stream with this token; the lease's stop calls it.
  void release(const Uuid& token);

 private:
  struct Starting {
    Uuid token;
  };
  struct Active {
    Uuid token;
    std::shared_ptr<VideoStreamTLSServer> server;
  };
  struct Stopping {
    Uuid token;
    std::vector<std::function<void()>> waiters;
  };
  using Slot = std::variant<std::monostate, Starting, Active, Stopping>;

  struct Starter {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };

  HelperVideoStreamCoordinator(Ed25519PrivateKey helperKey, IsPaired isPaired,
                               Environment environment);

  void startServer(Uuid token, VideoStreamTLSServer::Parameters parameters,
                   HelperVideoStreamCompletion completion);
  HelperVideoStreamLease leaseFor(const Uuid& token,
                                  const std::shared_ptr<VideoStreamTLSServer>& server);
  void finishStopping(const Uuid& token);
  void reapStarters();

  const Ed25519PrivateKey helperKey_;
  const IsPaired isPaired_;
  const Environment environment_;

  std::mutex lock_;
  Slot slot_;
  std::uint64_t generation_ = 0;
  std::vector<Starter> starters_;
};

}  // namespace zavo
