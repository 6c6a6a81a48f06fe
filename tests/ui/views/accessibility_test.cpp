#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>
#include <optional>

#include "view_rig.h"

namespace zavo {
namespace {

// Runs a program of the desktop, and ends it with the test.
struct Started {
  explicit Started(
      const QString& program, const QStringList& arguments = {},
      const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment()) {
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    process.waitForStarted();
  }
  ~Started() {
    process.terminate();
    if (!process.waitForFinished(3000)) process.kill();
    process.waitForFinished(1000);
  }
  QProcess process;
};

// A window of the gallery on an accessibility bus of its own, which a screen reader listens to. The
// bus comes first, or the reader would not find the gallery.
struct HeardGallery {
  explicit HeardGallery(const QString& window, const QString& desktop = {}) {
    rig::application();
    bus.emplace("/usr/libexec/at-spi-bus-launcher", QStringList{"--launch-immediately"});
    QTest::qWait(500);
    auto environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
    if (!desktop.isEmpty()) environment.insert("XDG_CURRENT_DESKTOP", desktop);
    gallery.emplace(QCoreApplication::applicationDirPath() + "/ui_gallery", QStringList{window},
                    environment);
  }

  std::optional<Started> bus;
  std::optional<Started> gallery;
};

TEST(Accessibility, AScreenReaderPressesEnabledButtonsAndNoDisabledOne) {
  HeardGallery heard("home-pending");

  QProcess reader;
  // While a request waits the two pairing buttons are disabled, and the settings page with the
  // revoke button is not shown.
  reader.start("/usr/bin/python3",
               {"-B", QString(SOURCE_DIR) + "/tests/ui/views/press.py", "ui_gallery",
                "配对码一致，允许此设备", "扫码配对…", "开启配对窗口（2 分钟）", "拒绝",
                "打开新用户准备指引", "撤销全部配对…"});
  ASSERT_TRUE(reader.waitForFinished(30'000));
  const QString said = reader.readAllStandardOutput();
  for (const char* pressed :
       {"pressed 配对码一致，允许此设备", "pressed 拒绝", "pressed 打开新用户准备指引"})
    EXPECT_TRUE(said.contains(QString::fromUtf8(pressed))) << said.toStdString();
  EXPECT_FALSE(said.contains("missing")) << said.toStdString();

  QTest::qWait(300);
  EXPECT_EQ(QString(heard.gallery->process.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts),
            (QStringList{"approve", "deny", "openSetupGuide"}));
}

// What a screen reader hears of the guide's page of permissions, before and after the remote links
// are opened: its cards as groups with their names, and the links' button as one that opens them.
QStringList heardRoles() {
  QProcess reader;
  reader.start("/usr/bin/python3", {"-B", QString(SOURCE_DIR) + "/tests/ui/views/desktop_user.py",
                                    "ui_gallery", "roles"});
  EXPECT_TRUE(reader.waitForFinished(30'000));
  return QString(reader.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
}

TEST(Accessibility, AScreenReaderHearsCardsAsGroupsAndWhetherTheRemoteLinksAreOpen) {
  const HeardGallery heard("guide-2");

  // Qt gives AT-SPI a group as a panel.
  const QString links = "push button|异地连接：Tailscale 链接（可选）|";
  const QStringList closed = heardRoles();
  for (const QString& line : {QString("panel|可选功能与远程连接|"),
                              QString("panel|权限卡片：辅助功能|点击打开设置；拖动此卡片将 "
                                      "Vantile助手添加到权限列表"),
                              QString("panel|权限卡片：屏幕录制|点击打开设置；拖动此卡片将 "
                                      "Vantile助手添加到权限列表"),
                              links + "0|expandable collapsed"})
    EXPECT_TRUE(closed.contains(line)) << line.toStdString() << "\n"
                                       << closed.join('\n').toStdString();

  QProcess presser;
  presser.start("/usr/bin/python3", {"-B", QString(SOURCE_DIR) + "/tests/ui/views/press.py",
                                     "ui_gallery", "异地连接：Tailscale 链接（可选）"});
  ASSERT_TRUE(presser.waitForFinished(30'000));
  QTest::qWait(300);
  const QStringList open = heardRoles();
  EXPECT_TRUE(open.contains(links + "1|expandable expanded")) << open.join('\n').toStdString();
  EXPECT_TRUE(open.contains("push button|打开 Mac Tailscale 下载页|打开 Mac Tailscale 下载页"))
      << open.join('\n').toStdString();
}

// On these desktops Qt takes its look from GTK, which would start an accessibility bridge of its
// own in the program and hide its windows behind it.
TEST(Accessibility, AScreenReaderHearsTheWindowsWhereQtTakesItsLookFromGtk) {
  for (const char* desktop : {"GNOME", "XFCE"}) {
    const HeardGallery heard("guide-0", desktop);
    EXPECT_TRUE(heardRoles().contains("push button|打开屏幕共享设置|打开屏幕共享设置")) << desktop;
  }
}

}  // namespace
}  // namespace zavo
