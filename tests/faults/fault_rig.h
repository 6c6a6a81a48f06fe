// The built helper on the private desktop, for tests that hurt it: it can be killed and started
// again over what it stored, and what it leaves behind (files, displays, processes, sanitizer
// reports) can be looked at from outside. Each test starts from a helper that has never run.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <thread>

#include "app/system/running_helper.h"
#include "companion/continuous_video_client.h"
#include "core/requests/file_transfer.h"
#include "core/requests/file_upload.h"
#include "core/stream/device_proof.h"

namespace zavo {

// Everything that this user's helper keeps: its keyring items and its settings.
void forgetEverything();
// Written where the helper reads its settings, before it starts.
void storeReceiveFolder(const std::filesystem::path& folder);

// What a process holds, read from /proc.
struct ProcessUsage {
  std::size_t residentKiB = 0;
  std::size_t threads = 0;
  std::size_t descriptors = 0;
};
ProcessUsage usageOf(pid_t pid);

// The processes of this private desktop that run `program`.
std::set<pid_t> processesRunning(const std::string& program);
// The active monitors, as xrandr lists them.
std::string activeMonitors();
Bytes contentsOf(const std::filesystem::path& file);
// Every name in and below `folder`, hidden ones included, relative to it.
std::set<std::string> everythingIn(const std::filesystem::path& folder);

// A phone connected to the plain listener.
RawPeer connectedPhone();
// Sends a signed request and returns the signed reply, if one comes.
std::optional<SignedHelperMessage> ask(RawPeer& phone, Device& device, HelperMessageType type,
                                       Bytes payload = {});
template <class Payload>
std::optional<SignedHelperMessage> ask(RawPeer& phone, Device& device, HelperMessageType type,
                                       const Payload& payload) {
  return ask(phone, device, type, json::encode(payload));
}
// A reply's payload as a record, or a failed expectation.
template <class Record>
std::optional<Record> answer(const std::optional<SignedHelperMessage>& reply) {
  if (!reply) return std::nullopt;
  return json::decode<Record>(reply->payload);
}
// Whether the helper answers the device's health request.
[[nodiscard]] bool serves(RawPeer& phone, Device& device);
// Who the helper says it is, if it answers.
std::optional<HelperIdentity> helperOf(RawPeer& phone, Device& device);
// Opens a session for a paired device; false when the helper refuses it.
[[nodiscard]] bool resume(RawPeer& phone, Device& device);

FileTransferResponse uploadStep(RawPeer& phone, Device& device, const FileTransferRequest& step);
// Begins, sends in chunks and commits `contents` as `name`; the last response.
FileTransferResponse upload(RawPeer& phone, Device& device, const std::string& name,
                            const Bytes& contents);

// Asks for the screen as a stream; the offer, or nothing when the helper refuses.
std::optional<AuthenticatedVideoStreamOffer> requestStream(RawPeer& phone, Device& device);
// The device's end of that stream, decoding while the gate is open.
ContinuousVideoTLSClient streamClient(const AuthenticatedVideoStreamOffer& offer,
                                      const Device& device);
// Receives `count` pictures and leaves; false when the stream ends before.
[[nodiscard]] bool watch(ContinuousVideoTLSClient& client, int count);

// While it lives, a window above everything paints new noise over a quarter of the screen every
// few milliseconds, so that a stream always has large pictures to send, and a busy machine still
// has the time to encode some.
class RestlessScreen {
 public:
  RestlessScreen();

 private:
  std::jthread painting_;
};

// A helper that a test may kill and start again. Between tests it checks what every test must
// leave: no sanitizer report, no program of the system still running, the displays as they were.
class HelperFaults : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A helper without its identity keeps running but does not listen.
  void startHelper(bool listening = true);
  void killHelper();
  // An orderly stop, which must succeed.
  void stopHelper();
  pid_t helperPid() { return running_->pid(); }
  // Pairs `device` on a fresh connection, which it returns.
  RawPeer pairedPhone(Device& device);
  // Starts the helper again over `folder` as its stored receive folder.
  void restartReceivingInto(const std::filesystem::path& folder);

  // Where the tests make their folders, removed afterwards.
  std::filesystem::path scratch;

 private:
  std::optional<RunningHelper> running_;
  std::string monitorsBefore_;
};

// The same, with a device paired on a connection of its own.
class PairedHelperFaults : public HelperFaults {
 protected:
  void SetUp() override;

  Device device;
  std::optional<RawPeer> phone;
};

}  // namespace zavo
