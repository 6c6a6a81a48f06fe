#include "faults/fault_rig.h"

#include <signal.h>

#include <cstdlib>
#include <fstream>

#include "core/requests/health_report.h"
#include "crypto/digest.h"
#include "crypto/random.h"
#include "support/screen_painter.h"
#include "support/system.h"

namespace zavo {
namespace {

namespace fs = std::filesystem;

const fs::path home = std::getenv("HOME") ? std::getenv("HOME") : "/run/home";
const fs::path settings = home / ".config/com.brenquist.ZavoMacHelper";
const fs::path tmp = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp";
// The sanitizers of the programs that the tests start write here, as "report.<pid>", rather than
// to the standard error that the helper's launcher discards.
const fs::path reports = tmp / "sanitizer-reports";

void reportSanitizerFindings() {
  static const bool once = [] {
    fs::create_directories(reports);
    for (const char* variable : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "TSAN_OPTIONS", "LSAN_OPTIONS"}) {
      const char* given = std::getenv(variable);
      std::string option = "log_path=" + (reports / "report").string();
      // A small quarantine of freed memory, so that what the helper holds can still be measured.
      if (std::string_view(variable) == "ASAN_OPTIONS") option += " quarantine_size_mb=16";
      setenv(variable, (given ? std::string(given) + " " + option : option).c_str(), 1);
    }
    return true;
  }();
  (void)once;
}

// A report that only counts what the suppressions hid is no finding.
std::string sanitizerFindings() {
  std::string found;
  for (const auto& entry : fs::directory_iterator(reports)) {
    std::ifstream file(entry.path());
    const std::string report(std::istreambuf_iterator<char>(file), {});
    if (report.find("ERROR:") != std::string::npos ||
        report.find("WARNING:") != std::string::npos ||
        report.find("runtime error") != std::string::npos)
      found += entry.path().string() + ":\n" + report.substr(0, 4'000) + "\n";
    fs::remove(entry.path());
  }
  return found;
}

std::size_t countIn(const fs::path& folder) {
  std::error_code error;
  return static_cast<std::size_t>(std::ranges::distance(fs::directory_iterator(folder, error)));
}

std::string quoted(const std::string& text) { return "'" + text + "'"; }

}  // namespace

void forgetEverything() {
  for (const char* service :
       {"com.brenquist.ZavoMacHelper", "com.brenquist.ZavoMacHelper.lan-control-tls"})
    shell(std::string("/usr/bin/secret-tool clear service ") + service + " 2>&1; true");
  fs::remove_all(settings);
}

void storeReceiveFolder(const fs::path& folder) {
  fs::create_directories(settings);
  const std::string path = folder.string();
  const std::string encoded = shell("printf %s " + quoted(path) + " | /usr/bin/base64 --wrap=0");
  std::ofstream(settings / "defaults.json")
      << R"({"file-receive-folder-bookmark-v1":{"data":")" << encoded << R"("}})";
}

ProcessUsage usageOf(pid_t pid) {
  const fs::path process = "/proc/" + std::to_string(pid);
  ProcessUsage usage{.threads = countIn(process / "task"), .descriptors = countIn(process / "fd")};
  std::ifstream status(process / "status");
  for (std::string line; std::getline(status, line);)
    if (line.starts_with("VmRSS:")) usage.residentKiB = std::stoul(line.substr(6));
  return usage;
}

std::set<pid_t> processesRunning(const std::string& program) {
  std::set<pid_t> found;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::error_code error;
    const fs::path executable = fs::read_symlink(entry.path() / "exe", error);
    if (!error && executable.filename() == program) found.insert(std::stoi(name));
  }
  return found;
}

std::string activeMonitors() { return shell("/usr/bin/xrandr --listactivemonitors"); }

Bytes contentsOf(const fs::path& file) {
  std::ifstream stream(file, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(stream), {});
}

std::set<std::string> everythingIn(const fs::path& folder) {
  std::set<std::string> names;
  // Named without looking at the file again: the helper may remove what it was staging meanwhile.
  for (const auto& entry : fs::recursive_directory_iterator(folder))
    names.insert(entry.path().lexically_relative(folder).string());
  return names;
}

RawPeer connectedPhone() {
  std::optional<RawPeer> phone;
  EXPECT_TRUE(eventually([&] {
    phone.emplace();
    return phone->connect(plainPort);
  }));
  return std::move(*phone);
}

std::optional<SignedHelperMessage> ask(RawPeer& phone, Device& device, HelperMessageType type,
                                       Bytes payload) {
  if (!phone.send(sample::frameOf({device.sign(type, std::move(payload))}))) return std::nullopt;
  return signedReply(phone);
}

bool serves(RawPeer& phone, Device& device) {
  const auto reply = ask(phone, device, HelperMessageType::healthRequest);
  return reply && reply->messageType == HelperMessageType::healthResponse;
}

std::optional<HelperIdentity> helperOf(RawPeer& phone, Device& device) {
  const auto report =
      answer<HelperHealthReport>(ask(phone, device, HelperMessageType::healthRequest));
  if (!report) return std::nullopt;
  return report->helperIdentity;
}

bool resume(RawPeer& phone, Device& device) {
  if (!phone.send(sample::frameOf({SessionHello{{randomUuid(), device.identity}}}))) return false;
  const auto challenge = phone.receive();
  if (!challenge || !std::holds_alternative<PairingChallenge>(challenge->value)) return false;
  device.session = std::get<PairingChallenge>(challenge->value);
  return true;
}

FileTransferResponse uploadStep(RawPeer& phone, Device& device, const FileTransferRequest& step) {
  const auto response =
      answer<FileTransferResponse>(ask(phone, device, HelperMessageType::fileRequest, step));
  if (!response) {
    ADD_FAILURE() << "no answer to an upload step";
    return {.transferID = step.transferID, .failure = FileTransferFailure::noTransfer};
  }
  return *response;
}

FileTransferResponse upload(RawPeer& phone, Device& device, const std::string& name,
                            const Bytes& contents) {
  const Uuid transfer = randomUuid();
  const auto size = std::ssize(contents);
  auto response = uploadStep(phone, device,
                             {.operation = FileTransferOperation::begin,
                              .transferID = transfer,
                              .name = name,
                              .size = size});
  for (std::int64_t offset = 0; !response.failure && offset < size;
       offset += FileTransferLimits::chunkBytes) {
    const auto end = std::min(size, offset + FileTransferLimits::chunkBytes);
    response = uploadStep(phone, device,
                          {.operation = FileTransferOperation::chunk,
                           .transferID = transfer,
                           .offset = offset,
                           .bytes = Bytes(contents.begin() + offset, contents.begin() + end)});
  }
  if (response.failure) return response;
  return uploadStep(phone, device,
                    {.operation = FileTransferOperation::commit,
                     .transferID = transfer,
                     .sha256 = sha256(contents)});
}

std::optional<AuthenticatedVideoStreamOffer> requestStream(RawPeer& phone, Device& device) {
  const Uuid requestID = randomUuid();
  const VideoStreamRequest asked({.resolution = VideoStreamResolution::p1080,
                                  .frameRate = VideoStreamFrameRate::fps30,
                                  .targetBitRate = 4'000'000,
                                  .nonce = randomBytes(16)});
  if (!phone.send(sample::frameOf(
          {device.sign(HelperMessageType::videoStreamRequest, json::encode(asked), requestID)})))
    return std::nullopt;
  const auto offered = signedReply(phone);
  if (!offered) return std::nullopt;
  if (offered->messageType != HelperMessageType::videoStreamOffer) {
    std::cout << "stream refused: " << rawValue(offered->messageType) << " "
              << asText(offered->payload) << "\n";
    return std::nullopt;
  }
  return AuthenticatedVideoStreamOffer{json::decode<VideoStreamOffer>(offered->payload), requestID,
                                       device.session->sessionID(),
                                       device.session->helperIdentity(), device.identity};
}

ContinuousVideoTLSClient streamClient(const AuthenticatedVideoStreamOffer& offer,
                                      const Device& device) {
  return ContinuousVideoTLSClient("127.0.0.1", offer, device.key,
                                  std::make_shared<ContinuousVideoDecodeGate>());
}

bool watch(ContinuousVideoTLSClient& client, int count) {
  int pictures = 0;
  try {
    client.receive([&](const ContinuousVideoImage&) {
      if (++pictures == count) throw Cancelled();
    });
  } catch (const Cancelled&) {
    return true;
  } catch (const std::exception&) {
  }
  return false;
}

RestlessScreen::RestlessScreen()
    : painting_([](std::stop_token stop) {
        ScreenPainter painter;
        for (std::uint32_t seed = 0; !stop.stop_requested(); ++seed) {
          painter.noise(seed, painter.width() / 2, painter.height() / 2);
          painter.sync();
          std::this_thread::sleep_for(20ms);
        }
      }) {}

void HelperFaults::SetUp() {
  reportSanitizerFindings();
  forgetEverything();
  scratch = tmp / ("faults-" + hexText(randomBytes(4)));
  fs::create_directories(scratch);
  monitorsBefore_ = activeMonitors();
  startHelper();
}

void HelperFaults::TearDown() {
  if (running_) stopHelper();
  // What a helper leaves must go by itself, soon: a canvas agent that outlives its helper, or the
  // canvas of a dead agent, is switched off by the next one that looks.
  for (const char* program : {"ZavoMacHelper", "VantileCanvasAgent", "VantileDisplayProbe"})
    EXPECT_TRUE(eventually([&] { return processesRunning(program).empty(); })) << program;
  EXPECT_TRUE(eventually([&] {
    shell(BUILT_PROGRAMS "/VantileDisplayProbe >/dev/null 2>&1; true");
    return activeMonitors() == monitorsBefore_;
  })) << activeMonitors();
  EXPECT_EQ(sanitizerFindings(), "");
  fs::remove_all(scratch);
}

void HelperFaults::startHelper(bool listening) {
  // In the desktop's own home, and with what the test left in the keyring: a test forgets it all
  // before it begins, and a restart finds what the helper before it stored.
  running_.emplace(HelperLaunch{.home = home, .keepStored = true});
  if (listening) {
    EXPECT_TRUE(eventually([] { return RawPeer().connect(plainPort); }));
  } else {
    // Long enough for a helper that has its identity to listen.
    std::this_thread::sleep_for(3s);
    EXPECT_TRUE(isAlive(running_->pid()));
  }
}

void HelperFaults::killHelper() {
  running_->killAtOnce();
  running_.reset();
}

void HelperFaults::stopHelper() {
  const auto exit = running_->terminate();
  ASSERT_TRUE(exit);
  EXPECT_TRUE(exit->succeeded()) << exit->status.value_or(-1) << " " << exit->signal.value_or(0);
  running_.reset();
}

RawPeer HelperFaults::pairedPhone(Device& device) {
  RawPeer phone = connectedPhone();
  pairByCode(phone, device);
  return phone;
}

void HelperFaults::restartReceivingInto(const fs::path& folder) {
  stopHelper();
  storeReceiveFolder(folder);
  startHelper();
}

void PairedHelperFaults::SetUp() {
  HelperFaults::SetUp();
  phone.emplace(pairedPhone(device));
}

}  // namespace zavo
