#include "app/system/running_helper.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <sstream>

#include "crypto/random.h"
#include "support/samples.h"
#include "support/system.h"

namespace zavo {
namespace {

namespace fs = std::filesystem;

const std::string keychainServices[] = {"com.brenquist.ZavoMacHelper",
                                        "com.brenquist.ZavoMacHelper.lan-control-tls"};

std::string quoted(const std::string& text) {
  std::string quoted = "'";
  for (const char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

std::string desktopUser(const std::string& arguments) {
  return shell("/usr/bin/python3 -B '" SOURCE_DIR
               "/tests/ui/views/desktop_user.py' ZavoMacHelper " +
               arguments);
}

ChildProcess startHelper(const HelperLaunch& launch, const fs::path& home) {
  fs::create_directories(home / ".config");
  fs::create_directories(home / ".local/share");
  // The shell sends standard error to the log and then becomes the helper, so the helper has the
  // shell's process id.
  std::string script = "log=$1; shift 2; exec \"$0\" \"$@\" 2>\"$log\"";
  std::vector<std::string> command{"/bin/sh"};
  if (!launch.privateMounts.empty()) {
    // A user namespace of its own owns the mount namespace, so the mounts need no power that the
    // caller lacks, root or not: a plain user's desktop grants too few for an overlay. The helper
    // then runs with none of those powers, as its owner's would. What the mounts say goes to the
    // log, and their failure ends the shell before the helper starts.
    command = {"/usr/bin/unshare", "--user",  "--map-current-user",
               "--keep-caps",      "--mount", "--propagation",
               "private",          "/bin/sh"};
    script = "{ " + launch.privateMounts +
             "; } 2>\"$1\" || { echo \"The mounts for the helper failed.\" >>\"$1\"; exit 125; }; "
             "exec setpriv --inh-caps=-all --ambient-caps=-all -- \"$0\" 2>>\"$1\"";
  }
  if (launch.workingFolder) script = "cd \"$2\" && " + script;
  command.insert(command.end(), {"-c", script, launch.program, (home / launch.logName).string(),
                                 launch.workingFolder.value_or("/").string()});
  command.insert(command.end(), launch.arguments.begin(), launch.arguments.end());
  std::vector<std::pair<std::string, std::string>> environment{
      {"QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1"},
      {"HOME", home.string()},
      {"XDG_CONFIG_HOME", (home / ".config").string()},
      {"XDG_DATA_HOME", (home / ".local/share").string()},
      {"HELPER_HOME", home.string()}};
  environment.insert(environment.end(), launch.environment.begin(), launch.environment.end());
  return ChildProcess::start({.program = command.front(),
                              .arguments = {command.begin() + 1, command.end()},
                              .environment = std::move(environment)});
}

}  // namespace

std::string readFile(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), {}};
}

std::string press(const std::string& name) { return desktopUser("press " + quoted(name)); }

bool pressWhenShown(const std::string& name) {
  std::string said;
  if (eventually([&] { return (said = press(name)) == "pressed " + name + "\n"; })) return true;
  std::cerr << "Not pressed: " << said;
  return false;
}

bool pressOnPage(const std::string& page, const std::string& name) {
  std::string said;
  if (eventually([&] {
        said = press(name);
        if (said.starts_with("hidden ")) press(page);
        return said == "pressed " + name + "\n";
      }))
    return true;
  std::cerr << "Not pressed: " << said;
  return false;
}

bool fill(const std::string& window, const std::string& text) {
  return eventually([&] {
    return desktopUser("fill " + quoted(window) + " " + quoted(text)) == "filled " + window + "\n";
  });
}

std::string windowTexts() { return desktopUser("texts"); }

bool comesToShow(const std::string& text) {
  return eventually([&] { return windowTexts().find(text) != std::string::npos; });
}

bool goesAway(const std::string& text) {
  return eventually([&] { return windowTexts().find(text) == std::string::npos; });
}

RunningHelper::RunningHelper(const HelperLaunch& launch)
    : accessibilityBus_(ChildProcess::start(
          {.program = "/usr/libexec/at-spi-bus-launcher", .arguments = {"--launch-immediately"}})) {
  // Once a screen reader could not find a helper that had started before this bus: it starts after.
  EXPECT_TRUE(eventually([] { return busNameHasOwner("org.a11y.Bus"); }));
  // The keyring is the desktop's, and outlives each helper.
  if (!launch.keepStored)
    for (const auto& service : keychainServices)
      shell("secret-tool clear service " + service + " 2>&1 || true");
  if (launch.home) {
    home_ = *launch.home;
  } else {
    home_ = freshHome_.emplace().path();
  }
  logName_ = launch.logName;
  helper_.emplace(startHelper(launch, home_));
  // Otherwise a failed set-up would show only as a helper that never answers.
  if (!launch.privateMounts.empty()) {
    const std::string comm = fs::path(launch.program).filename().string().substr(0, 15) + "\n";
    const std::string commFile = "/proc/" + std::to_string(helper_->pid()) + "/comm";
    EXPECT_TRUE(eventually([&] { return !helper_->running() || readFile(commFile) == comm; }));
    if (!helper_->running()) {
      ADD_FAILURE() << "The helper never started: its private mounts failed.";
      endAwaited_ = true;
    }
  }
}

RunningHelper::~RunningHelper() {
  // However the test went, the helper stops in order; a fault that a sanitizer found in it would
  // show as a failed exit.
  if (helper_->running()) {
    const auto exit = terminate();
    EXPECT_TRUE(exit && exit->succeeded()) << "the helper did not stop in order";
  } else if (!endAwaited_) {
    // Otherwise a helper that crashed shows only as one that a screen reader cannot find.
    const auto exit = helper_->exit();
    ADD_FAILURE() << "The helper had ended by itself, "
                  << (exit && exit->signal
                          ? "of signal " + std::to_string(*exit->signal)
                          : "with status " + std::to_string(exit->status.value_or(-1)));
  }
  if (::testing::Test::HasFailure()) std::cerr << "The helper said:\n" << log();
}

std::optional<ChildExit> RunningHelper::terminate() {
  endAwaited_ = true;
  kill(helper_->pid(), SIGTERM);
  return helper_->waitUntil(currentUptime() + 10s);
}

bool RunningHelper::stopsInOrder() {
  const auto exit = terminate();
  return exit && exit->succeeded();
}

void RunningHelper::killAtOnce() {
  endAwaited_ = true;
  kill(helper_->pid(), SIGKILL);
  const auto exit = awaitExit();
  EXPECT_TRUE(exit && exit->signal == SIGKILL);
}

std::optional<ChildExit> RunningHelper::awaitExit() {
  endAwaited_ = true;
  return helper_->waitUntil(currentUptime() + 10s);
}

std::string RunningHelper::log() const { return readFile(home() / logName_); }

std::vector<pid_t> RunningHelper::children() const {
  std::vector<pid_t> found;
  std::error_code missing;
  for (const auto& task :
       fs::directory_iterator("/proc/" + std::to_string(helper_->pid()) + "/task", missing)) {
    std::istringstream list(readFile(task.path() / "children"));
    for (pid_t child; list >> child;) found.push_back(child);
  }
  return found;
}

std::optional<SignedHelperMessage> signedReply(RawPeer& phone) {
  const auto envelope = phone.receive();
  if (!envelope) return std::nullopt;
  if (const auto* message = std::get_if<SignedHelperMessage>(&envelope->value)) return *message;
  return std::nullopt;
}

void requestPairing(RawPeer& phone, Device& device, bool leaveGuide) {
  if (leaveGuide) {
    ASSERT_TRUE(pressWhenShown("跳过指引"));
  }
  ASSERT_TRUE(pressWhenShown("开启配对窗口（2 分钟）"));
  ASSERT_TRUE(comesToShow("允许新设备配对 · 剩余"));
  ASSERT_TRUE(phone.send(sample::frameOf({PairingHello{randomUuid(), device.identity}})));
  const auto challenge = phone.receive();
  ASSERT_TRUE(challenge);
  ASSERT_TRUE(std::holds_alternative<PairingChallenge>(challenge->value));
  device.session = std::get<PairingChallenge>(challenge->value);
  device.counter = 0;

  ASSERT_TRUE(comesToShow(device.session->displayCode()));
}

void pairByCode(RawPeer& phone, Device& device, bool leaveGuide) {
  requestPairing(phone, device, leaveGuide);
  if (::testing::Test::HasFatalFailure()) return;
  ASSERT_TRUE(pressWhenShown("配对码一致，允许此设备"));
  ASSERT_TRUE(comesToShow("已允许，正在等待 Zavo 完成配对验证。"));
  ASSERT_TRUE(phone.send(sample::frameOf({device.sign(HelperMessageType::pairingConfirm)})));
  const auto ack = signedReply(phone);
  ASSERT_TRUE(ack);
  EXPECT_EQ(ack->messageType, HelperMessageType::ack);
}

bool answersHealth(RawPeer& phone, Device& device) {
  if (!phone.send(sample::frameOf({device.sign(HelperMessageType::healthRequest)}))) return false;
  const auto reply = signedReply(phone);
  return reply && reply->messageType == HelperMessageType::healthResponse;
}

PairedPhone::PairedPhone(std::uint8_t number, bool leaveGuide) : device(number) {
  EXPECT_TRUE(eventually([&] { return phone.connect(plainPort); }));
  pairByCode(phone, device, leaveGuide);
}

std::string shortID(const Device& device) {
  return device.identity.id().text(LetterCase::upper).substr(0, 8);
}

std::string revokeButtonOf(const Device& device) {
  return "单独解除与 iPhone · " + shortID(device) + " 的配对，设备 ID " +
         device.identity.id().text(LetterCase::upper);
}

std::vector<std::string> storedPairings() {
  std::vector<std::string> accounts;
  std::istringstream found(
      shell("secret-tool search --all --unlock service " + keychainServices[0] + " 2>&1 || true"));
  for (std::string line; std::getline(found, line);) {
    constexpr std::string_view prefix = "attribute.account = paired-device-";
    if (line.starts_with(prefix)) accounts.push_back(line.substr(prefix.size() - 14));
  }
  return accounts;
}

bool isAlive(pid_t process) {
  const std::string status = readFile("/proc/" + std::to_string(process) + "/stat");
  const auto end = status.rfind(')');
  return end != std::string::npos && status.substr(end + 2, 1) != "Z";
}

std::vector<pid_t> processesOf(const std::string& programName) {
  std::vector<pid_t> found;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    const std::string commandLine = readFile(entry.path() / "cmdline");
    const std::string program = commandLine.substr(0, commandLine.find('\0'));
    if (fs::path(program).filename() == programName) found.push_back(std::stoi(name));
  }
  return found;
}

}  // namespace zavo
