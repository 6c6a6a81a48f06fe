#include "app/windows/helper_app_windows.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>

#include "app/windows/file_panel_cells.h"
#include "app/windows/lan_window.h"
#include "app/windows/main_window.h"
#include "app/windows/tray_mark.h"
#include "ui/controls/branding.h"
#include "ui/controls/system_controls.h"
#include "ui/controls/text.h"
#include "ui/model/texts.h"
#include "ui/views/confirmation.h"

namespace zavo {

namespace {

constexpr QSize largestWindow(840, 760);
constexpr QSize smallestWindow(520, 480);
// What the panel of the desktop usually takes off the screen's height.
constexpr int panelAllowance = 32;
// From this width on there is room beside the main window for another one.
constexpr int wideScreen = 1280;
constexpr int asideMargin = 24;

QString localizedTitle(std::string_view title) { return qt(helperLocalized(title)); }

// An alert of the application's own, whose texts are shown as they are. Once it has been answered
// it tells whether the button chosen was the one that accepts, and deletes itself.
QMessageBox* plainAlert(QWidget* parent, QMessageBox::Icon icon, const QString& text,
                        const QString& informative, std::function<void(bool)> answered) {
  auto* alert = new QMessageBox(parent);
  alert->setTextFormat(Qt::PlainText);
  alert->setIcon(icon);
  alert->setWindowTitle(VantileBranding::appName());
  alert->setText(text);
  alert->setInformativeText(informative);
  styleAlert(*alert);
  QObject::connect(alert, &QDialog::finished, [alert, answered = std::move(answered)](int) {
    alert->deleteLater();
    QAbstractButton* chosen = alert->clickedButton();
    answered(chosen && alert->buttonRole(chosen) == QMessageBox::AcceptRole);
  });
  return alert;
}

}  // namespace

HelperAppWindows::HelperAppWindows() = default;

HelperAppWindows::~HelperAppWindows() {
  // The tray's menu goes after the tray, which still refers to it.
  tray_.reset();
  lanWindow_.reset();
}

QMainWindow& HelperAppWindows::mainWindow() { return *window_; }

void HelperAppWindows::build(const std::shared_ptr<HelperAppDelegate>& shell) {
  shell_ = shell;
  using enum HelperMenuAction;

  tray_ = std::make_unique<QSystemTrayIcon>(trayMark());
  tray_->setToolTip(VantileBranding::appName());
  qApp->setWindowIcon(QIcon(QPixmap::fromImage(VantileBranding::applicationIcon(512))));

  window_ = std::make_unique<HelperMainWindow>();
  QMenu* appMenu = window_->menuBar()->addMenu(VantileBranding::appName());
  addItem(*appMenu, {}, show, QKeySequence(Qt::CTRL | Qt::Key_0))
      ->setText(VantileBranding::menuShowTitle());
  addItem(*appMenu, "设置…", showSettings, QKeySequence(Qt::CTRL | Qt::Key_Comma));
  addItem(*appMenu, "检查更新…", checkForUpdates);
  appMenu->addSeparator();
  addItem(*appMenu, "退出", quit, QKeySequence(Qt::CTRL | Qt::Key_Q));
  QObject::connect(appMenu, &QMenu::aboutToShow, [this] { validate(); });

  statusMenu_ = std::make_unique<QMenu>();
  QMenu& menu = *statusMenu_;
  addItem(menu, {}, show)->setText(VantileBranding::menuShowTitle());
  // Each group after a separator.
  const std::vector<std::vector<std::pair<std::string_view, HelperMenuAction>>> groups{
      {{"新用户准备指引…", showSetupGuide},
       {"局域网增强…", showLANSetup},
       {"扫码配对…", startScanPairingFromHome},
       {"开启配对窗口（2 分钟）", enablePairing}},
      {{"辅助功能设置…", openPermission}, {"屏幕录制设置…", openScreenPermission}},
      {{"选择文件接收位置…", chooseFolder},
       {"查看已接收文件", revealFolder},
       {"发送文件到 Zavo…", chooseOutgoing}},
      {{"撤销全部配对…", confirmRevoke}, {"设置…", showSettings}, {"检查更新…", checkForUpdates}},
      {{"退出", quit}},
  };
  for (const auto& group : groups) {
    menu.addSeparator();
    for (const auto& [title, kind] : group) addItem(menu, title, kind);
  }
  QObject::connect(&menu, &QMenu::aboutToShow, [this] { validate(); });
  tray_->setContextMenu(&menu);
  QObject::connect(tray_.get(), &QSystemTrayIcon::activated,
                   [this](QSystemTrayIcon::ActivationReason reason) {
                     if (reason == QSystemTrayIcon::Trigger) perform(HelperMenuAction::show);
                   });
  tray_->show();

  QSize size = largestWindow;
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect visible = screen->availableGeometry();
    size = size.boundedTo(QSize(visible.width(), visible.height() - panelAllowance));
  }
  window_->setWindowTitle(VantileBranding::windowTitle());
  window_->setMinimumSize(smallestWindow);
  window_->resize(size);
  dashboard_ = new HelperUIView(shell->status.makeSnapshot(), homeCallbacks());
  window_->setCentralWidget(dashboard_);
  window_->hiding = [life = shell_] {
    if (const auto owner = life.lock()) owner->mainWindowHidden();
  };
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    window_->move(screen->availableGeometry().center() - window_->rect().center());
}

void HelperAppWindows::quit() {
  if (window_) window_->terminating = true;
  QApplication::quit();
}

QAction* HelperAppWindows::addItem(QMenu& menu, std::string_view title, HelperMenuAction kind,
                                   QKeySequence shortcut) {
  QAction* action = menu.addAction(title.empty() ? QString() : localizedTitle(title));
  action->setShortcut(shortcut);
  QObject::connect(action, &QAction::triggered, [this, kind] { perform(kind); });
  items_.push_back({action, kind});
  return action;
}

void HelperAppWindows::validate() {
  const auto shell = shell_.lock();
  for (const auto& item : items_) item.action->setEnabled(shell && shell->isEnabled(item.kind));
}

void HelperAppWindows::perform(HelperMenuAction kind) {
  const auto shell = shell_.lock();
  // A shortcut fires without its menu, so it is checked here too.
  if (!shell || !shell->isEnabled(kind)) return;
  using enum HelperMenuAction;
  switch (kind) {
    case show: return shell->show();
    case showSettings: return shell->showSettings();
    case checkForUpdates: return shell->updater().checkForUpdates();
    case quit: return this->quit();
    case showSetupGuide: return shell->showSetupGuide();
    case showLANSetup: return shell->showLANSetup();
    case startScanPairingFromHome: return shell->startScanPairingFromHome();
    case enablePairing: return shell->enablePairing();
    case openPermission: return shell->openPrivacyPane("Privacy_Accessibility");
    case openScreenPermission: return shell->openPrivacyPane("Privacy_ScreenCapture");
    case chooseFolder: return shell->files.chooseFolder();
    case revealFolder: return shell->files.revealFolder();
    case chooseOutgoing: return shell->files.chooseOutgoing();
    case confirmRevoke: return shell->confirmRevoke();
  }
}

HelperUIView::Callbacks HelperAppWindows::homeCallbacks() {
  const auto on = [this](auto operation) { return onShell(operation); };
  using Shell = HelperAppDelegate;
  return {
      .setLoginItem = on([](Shell& shell, bool enabled) { shell.setLoginItem(enabled); }),
      .recheckLoginItem = on([](Shell& shell) { shell.recheckLoginItem(); }),
      .openLoginSettings = on([](Shell& shell) {
        shell.environment.workspace.openSettings(
            SettingsPane::loginItems, [life = shell.life()](bool opened) {
              const auto owner = life.lock();
              if (opened || !owner) return;
              // Shown on the login row in place of its state, until the next change or recheck.
              owner->loginItemError =
                  helperLocalized("未能打开登录项设置。请在桌面的设置中查看登录时自动启动的程序。");
              owner->refreshStatus();
            });
      }),
      .enablePairing = on([](Shell& shell) { shell.enablePairing(); }),
      .closePairing = on([](Shell& shell) { shell.closePairing(); }),
      .approve = on([](Shell& shell) { shell.pairing.approve(); }),
      .deny = on([](Shell& shell) { shell.pairing.deny(); }),
      .openAccessibility = on([](Shell& shell) { shell.openPrivacyPane("Privacy_Accessibility"); }),
      .openScreenRecording =
          on([](Shell& shell) { shell.openPrivacyPane("Privacy_ScreenCapture"); }),
      .chooseFolder = on([](Shell& shell) { shell.files.chooseFolder(); }),
      .revealFolder = on([](Shell& shell) { shell.files.revealFolder(); }),
      .chooseFile = on([](Shell& shell) { shell.files.chooseOutgoing(); }),
      .cancelOutgoing = on([](Shell& shell) { shell.files.cancelOutgoing(); }),
      .selectRecipient = on([](Shell& shell, Uuid id) { shell.selectRecipient(id); }),
      .revoke = on([](Shell& shell) { shell.confirmRevoke(); }),
      .revokePeer = on([](Shell& shell, Uuid id) { shell.confirmRevokePeer(id); }),
      .openSetupGuide = on([](Shell& shell) { shell.showSetupGuide(); }),
      .openLANSetup = on([](Shell& shell) { shell.showLANSetup(); }),
      .startScanPairing = on([](Shell& shell) { shell.startScanPairingFromHome(); }),
      .completeSetupGuide = on([](Shell& shell, int step) { shell.completeSetupGuide(step); }),
      .skipSetupGuide = on([](Shell& shell, int step) { shell.skipSetupGuide(step); }),
      .setupStepChanged = on([](Shell& shell, int step) { shell.setupStepChanged(step); }),
      .checkForUpdates = on([](Shell& shell) { shell.updater().checkForUpdates(); }),
      .setAutomaticUpdates =
          on([](Shell& shell, bool checks) { shell.updater().setAutomaticUpdates(checks); }),
      .openSharingSettings = on([](Shell& shell, std::function<void(bool)> answered) {
        shell.environment.workspace.openSettings(SettingsPane::screenSharing, std::move(answered));
      }),
  };
}

HelperLANSetupView::Callbacks HelperAppWindows::lanCallbacks() {
  const auto on = [this](auto operation) { return onShell(operation); };
  using Shell = HelperAppDelegate;
  return {
      .change = on([](Shell& shell, bool enabled, std::optional<std::string> selection) {
        shell.lan.changeLAN(enabled, std::move(selection), std::nullopt);
      }),
      .select = on([](Shell& shell, std::string id) { shell.selectLANInterface(std::move(id)); }),
      .copy = on([](Shell& shell) { shell.copyLANSetupText(); }),
      .pair = on([](Shell& shell) { shell.enablePairing(); }),
      .refresh = on([](Shell& shell) { shell.refreshLANView(); }),
      .renew = on([](Shell& shell) { shell.lan.renewLANSetupCode(); }),
      .startInvitation = on([](Shell& shell) { shell.invitations.startScanInvitation(); }),
      .cancelInvitation = on([](Shell& shell) {
        shell.invalidateInvitation(true, helperLocalized("邀请已取消，未完成连接已关闭。"));
      }),
      .regenerateInvitation = on([](Shell& shell) { shell.regenerateInvitation(); }),
      .approveInvitation = on([](Shell& shell) { shell.approveInvitation(); }),
      .denyInvitation = on([](Shell& shell) { shell.denyInvitation(); }),
  };
}

void HelperAppWindows::makeLANSetup() {
  if (lanWindow_) return;
  lanWindow_ = std::make_unique<HelperLANWindow>(lanCallbacks(), [life = shell_] {
    if (const auto shell = life.lock()) shell->lanSetupClosed();
  });
}

bool HelperAppWindows::isLANSetupVisible() const { return lanWindow_ && lanWindow_->isVisible(); }

void HelperAppWindows::applyLANSetup(const HelperLANSetupSnapshot& snapshot) {
  if (lanWindow_) lanWindow_->view().apply(snapshot);
}

void HelperAppWindows::raiseLANSetup() {
  if (lanWindow_) lanWindow_->present();
}

void HelperAppWindows::copyText(const std::string& text) {
  QClipboard* clipboard = QGuiApplication::clipboard();
  clipboard->clear();
  clipboard->setText(qt(text));
}

void HelperAppWindows::show() {
  window_->show();
  window_->raise();
  window_->activateWindow();
}

void HelperAppWindows::render(const HelperUIPresentation& presentation) {
  if (dashboard_) dashboard_->apply(presentation);
}

void HelperAppWindows::applyLANStatus(const std::string& text) {
  if (dashboard_) dashboard_->applyLANStatus(text);
}

void HelperAppWindows::applyUpdate(const HelperUpdatePresentation& update) {
  if (dashboard_) dashboard_->applyUpdate(update);
}

bool HelperAppWindows::isSetupGuideVisible() const {
  return dashboard_ && dashboard_->isSetupGuideVisible();
}

bool HelperAppWindows::showSetupGuide(int initialStep) {
  return dashboard_ && dashboard_->showSetupGuide(initialStep);
}

void HelperAppWindows::showSettings() {
  if (dashboard_) dashboard_->showSettings();
}

void HelperAppWindows::moveAside() {
  const QScreen* screen = window_->screen();
  if (!screen) return;
  const QRect visible = screen->availableGeometry();
  if (visible.width() < wideScreen) return;
  const QRect frame = window_->frameGeometry();
  window_->move(visible.left() + asideMargin, std::max(frame.top(), visible.top()));
}

void HelperAppWindows::openPanel(const HelperOpenPanel& panel, Chosen done) {
  auto* dialog = new QFileDialog(window_.get(), qt(panel.title));
  // The message has a line of its own, which the desktop's own dialog would not show.
  dialog->setOption(QFileDialog::DontUseNativeDialog);
  dialog->setProxyModel(new HelperFilePanelCells(dialog));
  const bool folders = panel.picks == HelperOpenPanel::Picks::folders;
  dialog->setFileMode(folders ? QFileDialog::Directory : QFileDialog::ExistingFile);
  dialog->setOption(QFileDialog::ShowDirsOnly, folders);
  dialog->setLabelText(QFileDialog::Accept, qt(panel.prompt));
  // A dialog without a folder to start in, or with one that is gone, would open wherever the
  // program was started; the home folder stands in for none.
  std::error_code error;
  const bool startsThere =
      panel.startingFolder && std::filesystem::is_directory(*panel.startingFolder, error);
  dialog->setDirectory(startsThere ? QString::fromStdString(panel.startingFolder->string())
                                   : QDir::homePath());
  if (auto* grid = qobject_cast<QGridLayout*>(dialog->layout())) {
    auto* message = new QLabel(qt(panel.message));
    message->setTextFormat(Qt::PlainText);
    message->setWordWrap(true);
    grid->addWidget(message, grid->rowCount(), 0, 1, grid->columnCount());
  }
  dialog->setWindowModality(Qt::WindowModal);
  QObject::connect(dialog, &QDialog::finished, [dialog, done = std::move(done)](int result) {
    dialog->deleteLater();
    const QStringList chosen = dialog->selectedFiles();
    if (result != QDialog::Accepted || chosen.isEmpty()) return done(std::nullopt);
    done(std::filesystem::path(chosen.front().toStdString()));
  });
  dialog->open();
}

void HelperAppWindows::ask(const HelperShellQuestion& question, std::function<void(bool)> done) {
  if (std::holds_alternative<HelperRenewSetupCodeQuestion>(question))
    return askRenewal(std::move(done));
  const auto* peer = std::get_if<HelperRevokePeerQuestion>(&question);
  auto alert = peer ? HelperUIConfirmation::revokePeer(peer->peer, window_.get())
                    : HelperUIConfirmation::revokeAll(window_.get());
  QMessageBox* box = alert.release();
  box->setWindowModality(Qt::WindowModal);
  QObject::connect(box, &QDialog::finished, [box, done = std::move(done)](int) {
    box->deleteLater();
    done(HelperUIConfirmation::confirmed(*box));
  });
  box->open();
}

}  // namespace zavo

namespace zavo {

void HelperAppWindows::askRenewal(std::function<void(bool)> done) {
  auto* alert = plainAlert(
      lanWindow_.get(), QMessageBox::Warning, localizedTitle("更新连接设置码？"),
      localizedTitle("更新后，已导入旧设置码的 iPhone 需要重新扫描或粘贴。现有设备配对不变。"),
      std::move(done));
  QPushButton* renew = alert->addButton(localizedTitle("更新"), QMessageBox::AcceptRole);
  QPushButton* cancel = alert->addButton(localizedTitle("取消"), QMessageBox::RejectRole);
  alert->setDefaultButton(renew);
  alert->setEscapeButton(cancel);
  alert->setWindowModality(Qt::ApplicationModal);
  alert->open();
}

void HelperAppWindows::offerUpdate(const UpdateItem& item, std::function<void(Choice)> reply) {
  auto* alert = plainAlert(window_.get(), QMessageBox::Information,
                           qt(helperLocalized("发现新版本") + " " + item.displayVersion),
                           localizedTitle("现在安装？安装会在空闲时进行，随后重启 Vantile助手。"),
                           [reply = std::move(reply)](bool install) {
                             reply(install ? Choice::install : Choice::notNow);
                           });
  QPushButton* later = alert->addButton(localizedTitle("以后再说"), QMessageBox::RejectRole);
  alert->addButton(localizedTitle("安装并重启"), QMessageBox::AcceptRole);
  alert->setDefaultButton(later);
  alert->setEscapeButton(later);
  alert->setWindowModality(Qt::WindowModal);
  show();
  alert->open();
}

}  // namespace zavo
