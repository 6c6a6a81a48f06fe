// ZavoMacHelper: the tray application. It needs an X display and the desktop's keyring; it takes
// no options but the one its own relaunch after an update passes. A second start shows the first
// one's window and leaves; the relaunched copy instead waits for the leaving one to let its
// single-instance name go. SIGTERM and SIGINT quit it the way its menu does, so that every service
// stops in order.
#include <poll.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <QApplication>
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
#include "base/worker_threads.h"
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
#include "ui/controls/system_controls.h"

namespace zavo {
namespace {

const Logger log("app");

constexpr std::string_view applicationID = "com.brenquist.ZavoMacHelper";
// Long enough for a copy that is leaving to stop its servers and a stream in order.
constexpr std::chrono::milliseconds takeOverPatience = 60s;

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

// Whether a signal is waiting, without taking it.
bool isReadable(const FileDescriptor& descriptor) {
  pollfd waiting{.fd = descriptor.get(), .events = POLLIN};
  return poll(&waiting, 1, 0) == 1;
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

  prepareSystemControls();
  QApplication application(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);
  QApplication::setApplicationName("ZavoMacHelper");
  useSteadyScrollAreaAccessibility();
  adoptSystemControls(application);
  EpollMainQueue queue;
  MainQueueNotifier notifier(queue.descriptor(), [&queue] { queue.run(); });

  std::shared_ptr<HelperAppDelegate> shell;
  std::optional<SingleInstance> instance;
  const auto reopen = [&shell] {
    if (shell) shell->show();
  };
  const bool takingOver = argc > 1 && argv[1] == SingleInstance::takeOverArgument;
  try {
    const auto name = SingleInstance::nameFor(applicationID);
    instance = takingOver ? SingleInstance::takeOver(queue, name, reopen, takeOverPatience,
                                                     [&stops] { return isReadable(stops); })
                          : SingleInstance::claim(queue, name, reopen);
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
  MacCanvasController canvasController(std::make_unique<NativeCanvasVirtualHardware>(
      virtualDisplays, programs, CanvasAgentLimits{}, &queue));
  const XTestMacAccessibilityPermissionProvider accessibility;
  const auto typing = std::make_shared<XTestMacTextInjector>(accessibility);
  // Two for the keyring, so that a change waiting on its unlock prompt leaves another to answer the
  // checks that come meanwhile; one typist, so that texts are typed one at a time, in order. Both
  // end after the shell and before what their work uses.
  WorkerThreads keyringThreads(2, 256);
  WorkerThreads typist(1, 256);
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
              // The new copy waits for this one's single-instance name to go, which it does
              // only once everything else has stopped. Without it, this copy stays.
              try {
                SingleInstance::startSuccessor(program);
              } catch (const std::exception& error) {
                log.error("The new version could not be started: {}", error.what());
                return;
              }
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
          .keyringWork =
              [&](std::function<void()> work) { return keyringThreads.post(std::move(work)); },
          .typingWork = [&](std::function<void()> work) { return typist.post(std::move(work)); },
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
          .build = std::string(HelperBuildInformation::buildNumber),
          .programFolder = programs,
          .homeFolder = home,
          .downloadsFolder = userDownloadsFolder(),
          .supportFolder = userSupportFolder(),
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
  // Quitting never waits for the owner to answer the keyring's prompt.
  keychain.abandonPrompts();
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
