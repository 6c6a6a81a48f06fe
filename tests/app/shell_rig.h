// The shell's flows on a queue and a clock that only the test moves, with the keychain, the
// settings, the windows and the machine's displays standing in. No display is needed.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "app/helper_app_delegate.h"
#include "support/device.h"
#include "support/manual_queue.h"
#include "support/memory_keychain.h"
#include "support/memory_user_defaults.h"

namespace zavo {

struct FakeWindows final : HelperShellWindows {
  struct Asked {
    HelperShellQuestion question;
    std::function<void(bool)> done;
  };

  void show() override { ++shown; }
  void render(const HelperUIPresentation& presentation) override { last = presentation; }
  void applyLANStatus(const std::string& text) override { lanStatus = text; }
  void applyUpdate(const HelperUpdatePresentation& update) override { updates.push_back(update); }
  bool isSetupGuideVisible() const override { return false; }
  bool showSetupGuide(int step) override {
    guideSteps.push_back(step);
    return true;
  }
  void showSettings() override {}
  void moveAside() override { ++movedAside; }
  void openPanel(const HelperOpenPanel& panel, Chosen done) override {
    panels.push_back(panel);
    chosen.push_back(std::move(done));
  }
  void ask(const HelperShellQuestion& question, std::function<void(bool)> done) override {
    asked.push_back({question, std::move(done)});
  }
  void makeLANSetup() override { lanWindow = true; }
  bool hasLANSetup() const override { return lanWindow; }
  bool isLANSetupVisible() const override { return lanWindow && lanVisible; }
  void applyLANSetup(const HelperLANSetupSnapshot& snapshot) override { lanShown = snapshot; }
  void raiseLANSetup() override { lanVisible = true; }
  void copyText(const std::string& text) override { copied.push_back(text); }

  int shown = 0;
  int movedAside = 0;
  std::optional<HelperUIPresentation> last;
  std::string lanStatus;
  std::vector<HelperUpdatePresentation> updates;
  std::vector<int> guideSteps;
  std::vector<HelperOpenPanel> panels;
  std::vector<Chosen> chosen;
  std::vector<Asked> asked;
  bool lanWindow = false;
  bool lanVisible = false;
  std::optional<HelperLANSetupSnapshot> lanShown;
  std::vector<std::string> copied;
};

struct Quiet final : MacAccessibilityPermissionProvider, MacTextInjector, LoginItem, Workspace {
  HelperAccessibilityPermission current() const override {
    return HelperAccessibilityPermission::granted;
  }
  HelperAccessibilityPermission permission() const override { return current(); }
  void inject(std::string_view) override {}
  LoginItemStatus status() const override { return LoginItemStatus::notRegistered; }
  void enable() override {}
  void disable() override {}
  void openFolder(const std::filesystem::path&, std::function<void(bool)> answered) override {
    answered(true);
  }
  bool openLink(std::string_view) override { return false; }
  void openSettings(SettingsPane, std::function<void(bool)> answered) override { answered(false); }
};

// A machine without a screen or network links to show.
struct NoScreen final : ScreenCapture, VideoCodec, MacScreenRecordingPermission, NetworkInterfaces {
  std::optional<std::vector<ScreenDisplay>> displays() const override { return std::nullopt; }
  std::unique_ptr<ScreenCaptureStream> open(std::uint32_t) const override { return nullptr; }
  std::unique_ptr<VideoEncoder> makeEncoder(const VideoEncoderSettings&) const override {
    return nullptr;
  }
  bool granted() const override { return false; }
  HelperLANInterfaceSnapshot snapshot() const override { return {}; }
  std::uint32_t loopbackIndex() const override { return 1; }
  void bindToInterface(int, std::uint32_t) const override {}
  std::uint32_t boundInterface(int) const override { return 0; }
};

// Canvases that only count their releases.
struct CountingCanvases final : CanvasVirtualHardware {
  Created create(const HelperIdentity&, const HelperCanvasSize& size) override;
  std::shared_ptr<int> releases = std::make_shared<int>(0);
};

struct NoDisplays final : DisplayHardware {
  std::vector<DisplayHardwareDisplay> displays() override { return {}; }
  void setMode(std::uint32_t, const HelperDisplayMode&) override {}
  HelperDisplayMode currentMode(std::uint32_t) override { return {}; }
};

// One control connection, as the shell sees it, that keeps what is sent on it.
struct FakeConnection {
  FakeConnection();

  HelperControlConnectionHandle handle;
  std::shared_ptr<std::vector<HelperTransportEnvelope>> sent =
      std::make_shared<std::vector<HelperTransportEnvelope>>();
  std::shared_ptr<int> finished = std::make_shared<int>(0);
  std::shared_ptr<int> cancelled = std::make_shared<int>(0);

  // The last envelope sent, as a signed message.
  SignedHelperMessage lastSigned() const;
};

class ShellRig : public testing::Test {
 protected:
  ShellRig();
  ~ShellRig() override;

  // The helper's key, as at launch.
  void loadIdentity();
  void deliver(FakeConnection& connection, HelperTransportEnvelope envelope);
  // The device says hello on `connection` and keeps the challenge it gets.
  void pairingHello(Device& device, FakeConnection& connection);
  // The whole of pairing by code, approved by the owner.
  void pair(Device& device, FakeConnection& connection);
  void letPass(Seconds time);

  Date now = sample::now;
  ManualQueue queue;
  MemoryKeychain keychain;
  MemoryUserDefaults defaults;
  Quiet quiet;
  NoScreen screen;
  std::shared_ptr<Quiet> injector = std::make_shared<Quiet>();
  CountingCanvases* canvases;
  MacDisplayController displays{std::make_unique<NoDisplays>()};
  std::unique_ptr<MacCanvasController> canvas;
  FakeWindows windows;
  std::shared_ptr<HelperAppDelegate> shell;
};

}  // namespace zavo
