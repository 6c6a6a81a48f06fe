// The shell's windows in Qt: the tray icon with its menu, the main window with the application
// menu and the home view, and the sheets that the flows ask for. It builds them in the order of
// the launch and hands every action of the user to the shell. Main thread.
#pragma once

#include <QMainWindow>
#include <QMenu>
#include <QSystemTrayIcon>
#include <memory>
#include <vector>

#include "app/helper_app_delegate.h"
#include "platform/software_update.h"
#include "ui/views/home_view.h"
#include "ui/views/lan_setup_view.h"

namespace zavo {

class HelperMainWindow;
class HelperLANWindow;

class HelperAppWindows final : public HelperShellWindows, public UpdateUserDriver {
 public:
  HelperAppWindows();
  ~HelperAppWindows() override;

  // The tray, the menus and the main window with its home view, wired to `shell`, which they hold
  // weakly.
  void build(const std::shared_ptr<HelperAppDelegate>& shell);
  // Quitting is never refused: from now on closing the main window closes it, rather than hiding
  // it, and then the event loop ends.
  void quit();

  QMainWindow& mainWindow();
  HelperUIView& dashboard() { return *dashboard_; }
  QSystemTrayIcon& tray() { return *tray_; }
  QMenu& statusMenu() { return *statusMenu_; }
  // Absent until it is first shown.
  HelperLANWindow* lanWindow() { return lanWindow_.get(); }

  // HelperShellWindows.
  void show() override;
  void render(const HelperUIPresentation& presentation) override;
  void applyLANStatus(const std::string& text) override;
  void applyUpdate(const HelperUpdatePresentation& update) override;
  bool isSetupGuideVisible() const override;
  bool showSetupGuide(int initialStep) override;
  void showSettings() override;
  void moveAside() override;
  void openPanel(const HelperOpenPanel& panel, Chosen done) override;
  void ask(const HelperShellQuestion& question, std::function<void(bool)> done) override;
  void makeLANSetup() override;
  bool hasLANSetup() const override { return lanWindow_ != nullptr; }
  bool isLANSetupVisible() const override;
  void applyLANSetup(const HelperLANSetupSnapshot& snapshot) override;
  void raiseLANSetup() override;
  void copyText(const std::string& text) override;

  // UpdateUserDriver: the user's consent to a found update, asked in a sheet.
  void offerUpdate(const UpdateItem& item, std::function<void(Choice)> reply) override;

 private:
  struct MenuItem {
    QAction* action;
    HelperMenuAction kind;
  };

  QAction* addItem(QMenu& menu, std::string_view title, HelperMenuAction kind,
                   QKeySequence shortcut = {});
  void perform(HelperMenuAction kind);
  void validate();
  // A callback that runs `operation` on the shell, and finds it gone after it has stopped, and then
  // does nothing.
  auto onShell(auto operation) {
    return [life = shell_, operation](auto... arguments) {
      if (const auto shell = life.lock()) operation(*shell, arguments...);
    };
  }
  HelperUIView::Callbacks homeCallbacks();
  HelperLANSetupView::Callbacks lanCallbacks();
  void askRenewal(std::function<void(bool)> done);

  std::weak_ptr<HelperAppDelegate> shell_;
  std::unique_ptr<HelperMainWindow> window_;
  std::unique_ptr<HelperLANWindow> lanWindow_;
  HelperUIView* dashboard_ = nullptr;
  std::unique_ptr<QMenu> statusMenu_;
  std::unique_ptr<QSystemTrayIcon> tray_;
  std::vector<MenuItem> items_;
};

}  // namespace zavo
