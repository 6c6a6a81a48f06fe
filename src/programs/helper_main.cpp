// ZavoMacHelper: the tray application. It needs an X display and the desktop's keyring; it takes
// no options. A second start shows the first one's window and leaves. SIGTERM and SIGINT quit it
// the way its menu does, so that every service stops in order.
#include <sys/signalfd.h>
#include <unistd.h>

#include <QApplication>
#include <QProcess>
#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "app/build_information.h"
#include "app/helper_app_delegate.h"
#include "app/windows/helper_app_windows.h"
#include "app/windows/main_queue_notifier.h"
#include "base/error.h"
#include "base/file_descriptor.h"
#include "base/log.h"
#include "base/own_executable.h"
#include "platform/linux/allocator.h"
#include "platform/linux/autostart_login_item.h"
#include "platform/linux/epoll_main_queue.h"
#include "platform/linux/feed_software_updater.h"
#include "platform/linux/json_user_defaults.h"
#include "platform/linux/kernel_network_interfaces.h"
#include "platform/linux/randr_displays.h"
#include "platform/linux/randr_virtual_displays.h"
#include "platform/linux/secret_service_keychain.h"
#include "platform/linux/single_instance.h"
#include "platform/linux/user_folders.h"
#include "platform/linux/x265_video_codec.h"
#include "platform/linux/x_connection.h"
#include "platform/linux/x_screen_capture.h"
#include "platform/linux/xdg_workspace.h"
#include "platform/linux/xtest_permission.h"
#include "platform/linux/xtest_text_injector.h"
#include "service/displays/canvas_agent_display.h"
#include "ui/controls/scroll_area_accessibility.h"

namespace zavo {
namespace {

const Logger log("app");

constexpr std::string_view applicationID = "com.brenquist.ZavoMacHelper";

// SIGTERM and SIGINT as a descriptor that the main queue watches. Blocked first, in every thread
// that is started later, so that neither can end the process in the middle of anything.
FileDescriptor stopSignals() {
  sigset_t stopping;
  sigemptyset(&stopping);
  sigaddset(&stopping, SIGTERM);
  sigaddset(&stopping, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stopping, nullptr);
  return FileDescriptor(signalfd(-1, &stopping, SFD_NONBLOCK | SFD_CLOEXEC));
}

std::optional<std::string> environmentValue(const char* name) {
  const char* value = std::getenv(name);
  return value && *value ? std::optional<std::string>(value) : std::nullopt;
}

int run(int argc, char** argv) {
  auto stops = stopSignals();
  if (!XConnection::open()) {
    std::fprintf(stderr, "ZavoMacHelper: no X display to show its windows on (DISPLAY is %s)\n",
                 environmentValue("DISPLAY").value_or("not set").c_str());
    return 1;
  }

  QApplication application(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);
  QApplication::setApplicationName("ZavoMacHelper");
  useSteadyScrollAreaAccessibility();
  EpollMainQueue queue;
  MainQueueNotifier notifier(queue.descriptor(), [&queue] { queue.run(); });

  std::shared_ptr<HelperAppDelegate> shell;
  std::optional<SingleInstance> instance;
  try {
    instance = SingleInstance::claim(queue, SingleInstance::nameFor(applicationID), [&shell] {
      if (shell) shell->show();
    });
  } catch (const std::exception& error) {
    std::fprintf(stderr, "ZavoMacHelper: another copy holds this display: %s\n", error.what());
    return 1;
  }
  if (!instance) return 0;

  SecretServiceKeychain keychain;
  JsonUserDefaults defaults(JsonUserDefaults::standardFile());
  XdgWorkspace workspace(queue, "/usr/bin/xdg-open");
  const auto programs = ownExecutableFolder();
  AutostartLoginItem loginItem({.folder = userConfigFolder() / "autostart",
                                .identifier = std::string(applicationID),
                                .displayName = "Vantile助手",
                                .executable = programs.value_or("/") / "ZavoMacHelper"});
  RandRDisplays displays;
  MacDisplayController displayController(std::make_unique<SystemDisplayHardware>(displays));
  RandRVirtualDisplays virtualDisplays;
  MacCanvasController canvasController(
      std::make_unique<NativeCanvasVirtualHardware>(virtualDisplays, programs));
  const XTestMacAccessibilityPermissionProvider accessibility;
  const auto typing = std::make_shared<XTestMacTextInjector>(accessibility);
  const XScreenCapture screen;
  const X265VideoCodec codec;
  const KernelNetworkInterfaces interfaces;
  const auto home = environmentValue("HOME").value_or("/");

  HelperAppWindows windows;
  const auto makeUpdater =
      [&](SoftwareUpdaterDelegate& delegate) -> std::unique_ptr<SoftwareUpdater> {
    return std::make_unique<FeedSoftwareUpdater>(
        FeedSoftwareUpdater::Configuration{
            .feedURL = std::string(HelperBuildInformation::updateFeedURL),
            .publicKey = std::string(HelperBuildInformation::updatePublicKey),
            .currentVersion = std::string(HelperBuildInformation::shortVersion),
            .installedFolder = programs.value_or("/"),
            .executable = "ZavoMacHelper"},
        FeedSoftwareUpdater::Collaborators{
            .queue = queue,
            .defaults = defaults,
            .delegate = delegate,
            .userDriver = windows,
            .relaunch = [&windows](const std::filesystem::path& program) {
              // The new copy waits for this one's single-instance name to go.
              QProcess::startDetached(QString::fromStdString(program.string()));
              windows.quit();
            }});
  };
  shell = HelperAppDelegate::make(
      {
          .queue = queue,
          .keychain = keychain,
          .defaults = defaults,
          .accessibility = accessibility,
          .injector = typing,
          .screen = screen,
          .codec = codec,
          .screenRecording = screen,
          .interfaces = interfaces,
          .loginItem = loginItem,
          .workspace = workspace,
          .displayController = displayController,
          .canvasController = canvasController,
          .makeUpdateController = makeUpdater,
          .version = std::string(HelperBuildInformation::shortVersion),
          .programFolder = programs,
          .homeFolder = home,
          .downloadsFolder = std::filesystem::path(home) / "Downloads",
      },
      windows);
  windows.build(shell);
  shell->applicationDidFinishLaunching();
  const auto stopWatch = queue.watch(stops.get(), MainQueue::Readiness::readable, [&] {
    signalfd_siginfo received{};
    while (read(stops.get(), &received, sizeof received) == sizeof received)
      log.notice("Stopping on signal {}", received.ssi_signo);
    windows.quit();
  });
  QObject::connect(&application, &QGuiApplication::applicationStateChanged,
                   [&shell](Qt::ApplicationState state) {
                     if (state == Qt::ApplicationActive && shell)
                       shell->applicationDidBecomeActive();
                   });

  const int status = QApplication::exec();
  shell->applicationWillTerminate();
  shell.reset();
  return status;
}

}  // namespace
}  // namespace zavo

int main(int argc, char** argv) {
  zavo::keepFreedMemoryForReuse();
  std::signal(SIGPIPE, SIG_IGN);
  return zavo::run(argc, argv);
}
