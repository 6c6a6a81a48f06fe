// The built helper on the private desktop, run as its owner would run it, with the accessibility
// bus through which a test uses its windows as a screen reader would. The program has no switch
// that serves a test.
//
// Each helper starts afresh: a home folder of its own and no keychain items of the helper, so that
// tests of one program do not see each other's pairings or settings.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/child_process.h"
#include "core/wire/json.h"
#include "core/wire/signed_message.h"
#include "support/device.h"
#include "support/raw_peer.h"
#include "support/temporary_folder.h"

namespace zavo {

inline const std::string helperProgram = BUILT_PROGRAMS "/ZavoMacHelper";
inline constexpr std::uint16_t plainPort = 5910;

// What the file holds; empty when it cannot be read.
std::string readFile(const std::filesystem::path& path);

// Presses the button, switch or menu item of the helper's windows with this accessible name; says
// what happened: "pressed NAME\n", or why not.
std::string press(const std::string& name);
// Presses it as soon as it is there, such as a button of an alert that is opening.
[[nodiscard]] bool pressWhenShown(const std::string& name);
// Presses the control on the home window's page that this navigation button shows, going to the
// page first, and again for as long as the control is not on screen.
[[nodiscard]] bool pressOnPage(const std::string& page, const std::string& name);
// Types `text` into the text field of the helper's window or dialog with this title.
[[nodiscard]] bool fill(const std::string& window, const std::string& text);
// Every name and text of the helper's windows, one a line.
std::string windowTexts();
// Whether the windows come to show `text`, within some line.
[[nodiscard]] bool comesToShow(const std::string& text);

// Whether `text` comes to be gone from the windows, such as an alert's once it has closed.
[[nodiscard]] bool goesAway(const std::string& text);

struct HelperLaunch {
  std::string program = helperProgram;
  // The helper's home folder; a fresh one when absent.
  std::optional<std::filesystem::path> home;
  // Commands run with every power over a user and mount namespace of the helper's own just before
  // it starts, with the helper's home folder as HELPER_HOME: how a test puts a stand-in where the
  // helper looks. Their failure fails the test, with what they said in the log.
  std::string privateMounts;
  // Starts with what an earlier helper left in the keyring, as a helper started again does.
  bool keepStored = false;
  // The folder it is started from; the test's own when absent.
  std::optional<std::filesystem::path> workingFolder;
  // What it is started with, such as what its own relaunch gives it.
  std::vector<std::string> arguments;
  // Where in its home folder its standard error goes.
  std::string logName = "helper.log";
  // Added to, or replacing in, the environment it would have.
  std::vector<std::pair<std::string, std::string>> environment;
};

class RunningHelper {
 public:
  explicit RunningHelper(const HelperLaunch& launch = {});
  // Stops a helper that still runs, and expects it to stop in order; one that has ended although
  // the test neither ended it nor waited for its end fails the test.
  ~RunningHelper();

  // The helper's answer to SIGTERM, which should be an orderly stop.
  std::optional<ChildExit> terminate();
  // Whether SIGTERM ends it soon and with success.
  [[nodiscard]] bool stopsInOrder();
  // Ends it at once, as a crash or a power cut would, and waits until it has gone.
  void killAtOnce();
  // Its exit, once it has left by itself.
  std::optional<ChildExit> awaitExit();

  pid_t pid() const { return helper_->pid(); }
  const std::filesystem::path& home() const { return home_; }
  // What it has written to standard error so far.
  std::string log() const;
  // The processes that it has started and that are still running.
  std::vector<pid_t> children() const;

 private:
  std::optional<TemporaryFolder> freshHome_;
  std::filesystem::path home_;
  std::string logName_;
  ChildProcess accessibilityBus_;
  std::optional<ChildProcess> helper_;
  // Whether the test ends the helper or waits for it to end, so that it has not crashed unseen.
  bool endAwaited_ = false;
};

// The next message of the helper, when it is a signed one.
std::optional<SignedHelperMessage> signedReply(RawPeer& phone);

// Sends one signed request and reads the payload of the reply of the expected type.
template <class Response, class Request>
std::optional<Response> ask(RawPeer& phone, Device& device, HelperMessageType type,
                            const Request& request, HelperMessageType answer) {
  if (!phone.send(sample::frameOf({device.sign(type, request)}))) return std::nullopt;
  const auto reply = signedReply(phone);
  if (!reply || reply->messageType != answer) return std::nullopt;
  return json::decode<Response>(reply->payload);
}

// Asks to pair `device` over `phone` once the owner has opened the pairing window in the home
// window, and waits until the window shows the code. Leaves the setup guide first when
// `leaveGuide`.
void requestPairing(RawPeer& phone, Device& device, bool leaveGuide = true);
// As `requestPairing`, and the owner approves: the device is paired.
void pairByCode(RawPeer& phone, Device& device, bool leaveGuide = true);

// Whether the helper answers the device's signed health request.
[[nodiscard]] bool answersHealth(RawPeer& phone, Device& device);

// A phone with a control connection over loopback, paired by code on the way.
struct PairedPhone {
  explicit PairedPhone(std::uint8_t number = 1, bool leaveGuide = true);

  template <class Response, class Request>
  std::optional<Response> ask(HelperMessageType type, const Request& request,
                              HelperMessageType answer) {
    return zavo::ask<Response>(phone, device, type, request, answer);
  }

  RawPeer phone;
  Device device;
};

// The first eight characters of the device's id, by which the windows name it.
std::string shortID(const Device& device);
// The accessible name of the revoke button of the device's card.
std::string revokeButtonOf(const Device& device);

// The paired devices that the desktop's keyring holds for the helper, by account name.
std::vector<std::string> storedPairings();

// Whether the process still runs: one that has ended but is not yet reaped does not.
bool isAlive(pid_t process);

// The ids of running processes whose program has this file name.
std::vector<pid_t> processesOf(const std::string& programName);

}  // namespace zavo
