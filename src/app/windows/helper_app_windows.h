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

namespace zavo {

class HelperMainWindow;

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

  // HelperShellWindows.
  void show() override;
  void render(const HelperUIPresentation& presentation) override;
  void applyLANStatus(const std::string& text) override;
  void applyUpdate(const HelperUpdatePresentation& update) override;
  bool isSetupGuideVisible() const override;
  bool showSetupGuide(int initialStep) override;
  void showSettings() override;
  void openPanel(const HelperOpenPanel& panel, Chosen done) override;
  void ask(const HelperRevocationQuestion& question, std::function<void(bool)> done) override;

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
  HelperUIView::Callbacks homeCallbacks();

  std::weak_ptr<HelperAppDelegate> shell_;
  std::unique_ptr<HelperMainWindow> window_;
  HelperUIView* dashboard_ = nullptr;
  std::unique_ptr<QMenu> statusMenu_;
  std::unique_ptr<QSystemTrayIcon> tray_;
  std::vector<MenuItem> items_;
};

}  // namespace zavo
