#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>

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

TEST(Accessibility, AScreenReaderPressesEnabledButtonsAndNoDisabledOne) {
  rig::application();
  Started bus("/usr/libexec/at-spi-bus-launcher", {"--launch-immediately"});
  QTest::qWait(500);

  auto environment = QProcessEnvironment::systemEnvironment();
  environment.insert("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
  Started gallery(QCoreApplication::applicationDirPath() + "/ui_gallery", {"home-pending"},
                  environment);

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
  EXPECT_EQ(QString(gallery.process.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts),
            (QStringList{"approve", "deny", "openSetupGuide"}));
}

}  // namespace
}  // namespace zavo
