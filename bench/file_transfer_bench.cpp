// 128 MiB each way between a device and the helper over loopback: the real listener, session,
// keyring and receive folder. The yardstick is the signing, verifying and hashing that the road
// cannot avoid; both are process CPU time, and the label gives the speed and the growth of the
// resident memory. The keyring daemon's own work is not in either figure.
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>

#include <fmt/core.h>

#include "base/worker_threads.h"
#include "comparison.h"
#include "core/requests/file_download.h"
#include "core/requests/file_transfer.h"
#include "core/requests/file_upload.h"
#include "crypto/digest.h"
#include "crypto/random.h"
#include "platform/linux/secret_service_keychain.h"
#include "service/session/service_session.h"
#include "service/trust/pairing_store.h"
#include "support/control_rig.h"
#include "support/samples.h"

namespace zavo {
namespace {

constexpr std::int64_t fileBytes = 128 << 20;
constexpr std::int64_t chunkBytes = FileTransferLimits::chunkBytes;

double processCPUMicroseconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const auto micro = [](const timeval& time) {
    return double(time.tv_sec) * 1e6 + double(time.tv_usec);
  };
  return micro(usage.ru_utime) + micro(usage.ru_stime);
}

// In KiB, from the kernel's accounting.
long memoryFigure(const char* key) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.starts_with(key)) return std::stol(line.substr(std::string_view(key).size()));
  return 0;
}

void resetPeakMemory() { std::ofstream("/proc/self/clear_refs") << "5"; }

struct NullInjector final : MacTextInjector {
  HelperAccessibilityPermission permission() const override {
    return HelperAccessibilityPermission::denied;
  }
  void inject(std::string_view) override {}
};

// The helper's side: one session, on a main queue of its own, behind the plain listener or the LAN
// listener's TLS.
class Helper {
 public:
  Helper(std::filesystem::path folder, bool overTLS) : folder_(std::move(folder)) {
    const auto serve = [this](const HelperTransportEnvelope& envelope,
                              const ControlRig::Handle& to) {
      if (!session_) session_ = HelperServiceSession::make(callbacks(to));
      session_->receive(envelope, false, currentDate(), main_->queue().now());
    };
    if (overTLS) {
      // The TLS listener calls from a thread of its own, as in the application.
      ownMain_ = std::make_unique<QueueThread>();
      main_ = ownMain_.get();
      rig_ = std::make_unique<TLSRig>();
      rig_->respond = [this, serve](const auto& envelope, const auto& to) {
        main_->queue().post([serve, envelope, to] { serve(envelope, to); });
      };
    } else {
      auto plain = std::make_unique<TCPRig>();
      main_ = &plain->main;
      rig_ = std::move(plain);
      rig_->respond = serve;
    }
    rig_->recordsEnvelopes = false;
    // The session tells the connection of each answer.
    rig_->answersAtOnce = false;
    main_->sync([this] {
      keychain_.emplace();
      store_.emplace(*keychain_, "com.brenquist.ZavoMacHelper", "paired-device-");
      store_->save(sample::device());
      inbox_.configure(folder_);
    });
    rig_->start();
  }
  ~Helper() {
    rig_->stop();
    main_->sync([this] {
      session_.reset();
      store_->remove(sample::device());
    });
  }

  void offer(const std::filesystem::path& file) {
    main_->sync([&] { outbox_.select(HelperFileSnapshot(file), sample::device(), currentDate()); });
  }
  FileDownloadOffer offered() {
    return main_->sync([&] { return *outbox_.offer(); });
  }
  RawPeer connect() { return rig_->connect(); }

  // Spent waiting for the keyring, which a paired device's every request asks.
  std::atomic<double> keyringSeconds{0};

 private:
  HelperServiceSessionCallbacks callbacks(const ControlRig::Handle& connection) {
    HelperServiceSessionCallbacks services{.identity = sample::helper(),
                                           .key = sample::helperKey()};
    services.isPaired = [this](const HelperIdentity& device) {
      const auto start = std::chrono::steady_clock::now();
      // As the application asks: every record, every time, so that an unpairing counts at once.
      const auto paired = store_->loadAll();
      keyringSeconds.fetch_add(
          std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
      return std::ranges::find(paired, device) != paired.end();
    };
    services.keyringWork = [this](std::function<void()> work) {
      return keyring_.post(std::move(work));
    };
    services.typingWork = [](std::function<void()> work) {
      work();
      return true;
    };
    services.permission = [] { return HelperAccessibilityPermission::denied; };
    services.injector = std::make_shared<NullInjector>();
    services.send = [connection](HelperTransportEnvelope envelope) {
      connection.send(std::move(envelope));
    };
    services.answered = connection.answered;
    services.close = [connection] { connection.finish(); };
    services.clock = currentDate;
    services.fileReceiver = std::make_unique<HelperFileReceiver>(inbox_);
    services.fileOutbox = &outbox_;
    services.stopVideo = [] {};
    services.ownerQueue = &main_->queue();
    services.healthVerified = [](const HelperIdentity&, Date) {};
    return services;
  }

  std::filesystem::path folder_;
  std::unique_ptr<QueueThread> ownMain_;
  std::unique_ptr<ControlRig> rig_;
  QueueThread* main_ = nullptr;
  std::optional<SecretServiceKeychain> keychain_;
  std::optional<HelperKeychainPairingStore> store_;
  HelperFileInbox inbox_;
  HelperFileOutbox outbox_;
  std::shared_ptr<HelperServiceSession> session_;
  // As the application has them; gone before the store they read.
  WorkerThreads keyring_{2, 256};
};

// The device's side, on the calling thread. It may keep several requests in flight, as a companion
// may, and takes their answers in order.
class Device {
 public:
  explicit Device(Helper& helper) : peer_(helper.connect()) {
    send({SessionHello{{randomUuid(), sample::device()}}});
    const auto challenge = std::get<PairingChallenge>(receive().value);
    session_.emplace(challenge);
    verifier_.emplace(challenge, PairingRole::device);
  }

  template <class Response>
  Response ask(HelperMessageType type, const auto& request) {
    post(type, request);
    return answer<Response>();
  }

  void post(HelperMessageType type, const auto& request) {
    const Uuid requestID = randomUuid();
    send({HelperMessageSigner::sign({.sessionID = session_->sessionID(),
                                     .requestID = requestID,
                                     .counter = ++counter_,
                                     .nonce = session_->nonce(),
                                     .messageType = type,
                                     .payload = json::encode(request)},
                                    key_)});
    inFlight_.push_back(requestID);
  }
  // The answer to the oldest request in flight.
  template <class Response>
  Response answer() {
    const auto reply = std::get<SignedHelperMessage>(receive().value);
    verifier_->verify(reply, currentDate());
    if (inFlight_.empty() || reply.requestID != inFlight_.front())
      throw std::runtime_error("an answer out of order");
    inFlight_.pop_front();
    return json::decode<Response>(reply.payload);
  }
  std::size_t inFlight() const { return inFlight_.size(); }

 private:
  void send(const HelperTransportEnvelope& envelope) {
    if (!peer_.send(sample::frameOf(envelope))) throw std::runtime_error("the helper hung up");
  }
  HelperTransportEnvelope receive() {
    auto envelope = peer_.receive();
    if (!envelope) throw std::runtime_error("the helper hung up");
    return std::move(*envelope);
  }

  RawPeer peer_;
  Ed25519PrivateKey key_ = sample::deviceKey();
  std::optional<PairingChallenge> session_;
  std::optional<PairingVerifier> verifier_;
  std::uint64_t counter_ = 0;
  std::deque<Uuid> inFlight_;
};

// What each chunk costs at the least: the sender signs it, the receiver verifies it, and the
// receiving side hashes it.
double bareWork(const Bytes& content) {
  const Ed25519PrivateKey key = sample::deviceKey();
  const double start = processCPUMicroseconds();
  for (std::int64_t offset = 0; offset < fileBytes; offset += chunkBytes) {
    const ByteView chunk = ByteView(content).subspan(std::size_t(offset), std::size_t(chunkBytes));
    const Bytes signature = key.sign(chunk);
    if (!isValidEd25519Signature(signature, chunk, key.publicKey()))
      throw std::runtime_error("the yardstick failed");
    benchmark::DoNotOptimize(sha256(chunk));
  }
  return processCPUMicroseconds() - start;
}

struct Folder {
  Folder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "zavo-bench-XXXXXX").string();
    path = mkdtemp(pattern.data());
  }
  ~Folder() { std::filesystem::remove_all(path); }
  std::filesystem::path path;
};

double threadCPUMicroseconds() {
  rusage usage{};
  getrusage(RUSAGE_THREAD, &usage);
  return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e6 +
         double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
}

// The speed targets hold for either direction on loopback: one request at a time, and several in
// flight. Over TLS the target is 0.8 of what the same row made in plain.
double targetMegabytesPerSecond(std::size_t depth) { return depth == 1 ? 30 : 60; }
constexpr double tlsShare = 0.8;

// The plain speeds of this run, by direction and depth, for the TLS rows that follow them.
std::map<std::pair<std::string, std::size_t>, double>& plainSpeeds() {
  static std::map<std::pair<std::string, std::size_t>, double> speeds;
  return speeds;
}

// Starts when made; what the helper spent is the process's time less the device's thread.
struct Measure {
  Measure() { resetPeakMemory(); }

  void report(benchmark::State& state, const std::string& direction, bool overTLS,
              std::size_t depth, const Bytes& content, Helper& helper) const {
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    const double helperCPU =
        (processCPUMicroseconds() - processStart) - (threadCPUMicroseconds() - deviceStart);
    const double bare = bareWork(content);
    const double mebibytes = double(fileBytes) / double(1 << 20);
    const double speed = double(fileBytes) / 1e6 / seconds;
    const double bareSpeed = double(fileBytes) / bare;
    double target = targetMegabytesPerSecond(depth);
    if (!overTLS)
      plainSpeeds()[{direction, depth}] = speed;
    else if (const auto plain = plainSpeeds().find({direction, depth});
             plain != plainSpeeds().end())
      target = tlsShare * plain->second;
    const std::string over = overTLS ? "TLS" : "loopback";
    state.counters["subject"] = helperCPU;
    state.counters["yardstick"] = bare;
    state.counters["limit"] = 6;
    state.SetLabel(fmt::format("Bare work; {:.1f} s keyring, RSS +{} MiB",
                               helper.keyringSeconds.load(),
                               (memoryFigure("VmHWM:") - baseline) / 1024));
    addLine(
        {.benchmark = fmt::format("{} 128 MiB over {}, {} in flight, MB/s", direction, over, depth),
         .ours = fmt::format("{:.1f}", speed),
         .yardstick = "the bare work on one core",
         .its = fmt::format("{:.1f}", bareSpeed),
         .ratio = fmt::format("{:.2f}", speed / bareSpeed),
         .target = fmt::format("≥ {:.1f}", target),
         .met = speed >= target});
    addLine({.benchmark = fmt::format("{} over {}, {} in flight: the helper's CPU per MiB, ms",
                                      direction, over, depth),
             .ours = fmt::format("{:.2f}", helperCPU / 1e3 / mebibytes),
             .yardstick = "the bare cryptography per MiB",
             .its = fmt::format("{:.2f}", bare / 1e3 / mebibytes),
             .ratio = fmt::format("{:.2f}", helperCPU / bare),
             .target = "",
             .met = true});
    addLine({.benchmark = fmt::format("{} over {}, {} in flight: resident memory growth, MiB",
                                      direction, over, depth),
             .ours = fmt::format("{}", (memoryFigure("VmHWM:") - baseline) / 1024),
             .yardstick = "",
             .its = "",
             .ratio = "",
             .target = "< 16",
             .met = memoryFigure("VmHWM:") - baseline < 16 * 1024});
  }

  const long baseline = memoryFigure("VmRSS:");
  const double processStart = processCPUMicroseconds();
  const double deviceStart = threadCPUMicroseconds();
  const std::chrono::steady_clock::time_point wallStart = std::chrono::steady_clock::now();
};

void upload(benchmark::State& state, std::size_t depth, bool overTLS) {
  const Bytes content = randomBytes(std::size_t(fileBytes));
  Folder folder;
  Helper helper(folder.path, overTLS);
  for (auto _ : state) {
    Device device(helper);
    helper.keyringSeconds = 0;
    const Uuid id = randomUuid();
    const Measure measure;

    using Response = FileTransferResponse;
    device.ask<Response>(HelperMessageType::fileRequest,
                         FileTransferRequest{.operation = FileTransferOperation::begin,
                                             .transferID = id,
                                             .name = "upload.bin",
                                             .size = fileBytes});
    const auto refused = [](const Response& answer) {
      if (answer.failure) throw std::runtime_error("a chunk was refused");
    };
    for (std::int64_t offset = 0; offset < fileBytes; offset += chunkBytes) {
      if (device.inFlight() == depth) refused(device.answer<Response>());
      const auto chunk = ByteView(content).subspan(std::size_t(offset), std::size_t(chunkBytes));
      device.post(HelperMessageType::fileRequest,
                  FileTransferRequest{.operation = FileTransferOperation::chunk,
                                      .transferID = id,
                                      .offset = offset,
                                      .bytes = toBytes(chunk)});
    }
    while (device.inFlight() > 0) refused(device.answer<Response>());
    const auto saved =
        device.ask<Response>(HelperMessageType::fileRequest,
                             FileTransferRequest{.operation = FileTransferOperation::commit,
                                                 .transferID = id,
                                                 .sha256 = sha256(content)});
    if (!saved.savedName) throw std::runtime_error("the upload was not saved");
    measure.report(state, "Upload", overTLS, depth, content, helper);
    std::filesystem::remove(folder.path / *saved.savedName);
  }
}

void download(benchmark::State& state, std::size_t depth, bool overTLS) {
  const Bytes content = randomBytes(std::size_t(fileBytes));
  Folder folder;
  {
    const FileDescriptor file(open((folder.path / "offer.bin").c_str(), O_CREAT | O_WRONLY, 0600));
    if (write(file.get(), content.data(), content.size()) != ssize_t(content.size()))
      throw std::runtime_error("could not write the file to offer");
  }
  Helper helper(folder.path, overTLS);
  for (auto _ : state) {
    helper.offer(folder.path / "offer.bin");
    const FileDownloadOffer offer = helper.offered();
    Device device(helper);
    helper.keyringSeconds = 0;
    const Measure measure;

    using Response = FileDownloadResponse;
    using Operation = FileDownloadOperation;
    device.ask<Response>(HelperMessageType::fileDownloadRequest,
                         FileDownloadRequest{Operation::begin, offer.id});
    Sha256 received;
    std::int64_t receivedBytes = 0;
    const auto take = [&](const Response& answer) {
      if (!answer.bytes) throw std::runtime_error("a chunk was refused");
      received.add(*answer.bytes);
      receivedBytes += std::ssize(*answer.bytes);
    };
    // Each answer but the last is a whole chunk, so the offsets are known ahead.
    for (std::int64_t offset = 0; offset < fileBytes; offset += chunkBytes) {
      if (device.inFlight() == depth) take(device.answer<Response>());
      device.post(HelperMessageType::fileDownloadRequest,
                  FileDownloadRequest{Operation::chunk, offer.id, offset});
    }
    while (device.inFlight() > 0) take(device.answer<Response>());
    if (receivedBytes != fileBytes) throw std::runtime_error("the download came short");
    const Bytes digest = received.finish();
    const auto done =
        device.ask<Response>(HelperMessageType::fileDownloadRequest,
                             FileDownloadRequest{Operation::complete, offer.id, {}, digest});
    if (!done.completed) throw std::runtime_error("the download did not complete");
    measure.report(state, "Download", overTLS, depth, content, helper);
  }
}

// Over TLS the targets are 0.8 of the plain ones.
const bool rows = [] {
  for (const bool overTLS : {false, true})
    for (const std::size_t depth : {1, 4}) {
      const std::string over = overTLS ? "TLS" : "loopback";
      addRow(
          fmt::format("Upload 128 MiB over {}, {} in flight (CPU)", over, depth),
          [=](benchmark::State& state) { upload(state, depth, overTLS); }, 1);
      addRow(
          fmt::format("Download 128 MiB over {}, {} in flight (CPU)", over, depth),
          [=](benchmark::State& state) { download(state, depth, overTLS); }, 1);
    }
  return true;
}();

}  // namespace
}  // namespace zavo
