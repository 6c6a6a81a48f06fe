// The updater driver over the real updater, a loopback feed and real programs' folders: what the
// settings page reads after each kind of update, and what is left installed.
#include <gtest/gtest.h>
#include <sys/mount.h>

#include <algorithm>
#include <map>

#include "app/app_updater.h"
#include "app/updater_build.h"
#include "core/wire/wire_formats.h"
#include "platform/linux/epoll_main_queue.h"
#include "support/memory_user_defaults.h"
#include "support/update_rig.h"

namespace zavo {
namespace {

// The user says yes to every update.
struct Consenting final : UpdateUserDriver {
  void offerUpdate(const UpdateItem&, std::function<void(Choice)> reply) override {
    reply(Choice::install);
  }
};

struct AppUpdaterLiveTest : testing::Test, UpdateRig {
  AppUpdaterLiveTest() {
    const auto declared = configuration();
    feedURL = declared.feedURL;
    publicKey = declared.publicKey;
  }

  HelperAppUpdater& updater() {
    if (!driver)
      driver = std::make_unique<HelperAppUpdater>(
          queue,
          HelperAppUpdater::Build{{"com.brenquist.ZavoMacHelper", feedURL, publicKey},
                                  {"com.brenquist.ZavoMacHelper", feedURL, publicKey}},
          [this](SoftwareUpdaterDelegate& delegate) {
            return std::make_unique<FeedSoftwareUpdater>(
                configuration(), FeedSoftwareUpdater::Collaborators{
                                     .queue = queue,
                                     .defaults = defaults,
                                     .delegate = delegate,
                                     .userDriver = consenting,
                                     .relaunch = [this](const auto&) { ++relaunches; }});
          },
          [this] { return activity; },
          [this](const HelperUpdatePresentation& shown) { texts.push_back(shown.statusText); });
    return *driver;
  }

  // Checks, and runs the queue until the page shows `last` and, unless an install is held back,
  // the updater is ready for the next check; returns the texts on the way.
  std::vector<std::string> checkUntil(const std::string& last) {
    updater().start();
    texts.clear();
    updater().checkForUpdates();
    for (const Uptime deadline = currentUptime() + 60s;
         texts.empty() || texts.back() != last ||
         !(updater().canCheck() || updater().installPending());)
      if (currentUptime() > deadline) {
        ADD_FAILURE() << "never showed " << last;
        break;
      } else {
        queue.run(100ms);
      }
    return texts;
  }

  std::string feedURL, publicKey;
  EpollMainQueue queue;
  MemoryUserDefaults defaults;
  Consenting consenting;
  HelperUpdatePolicy::Activity activity;
  int relaunches = 0;
  std::vector<std::string> texts;
  std::unique_ptr<HelperAppUpdater> driver;
};

TEST_F(AppUpdaterLiveTest, ShowsTheRightTextAndLeavesTheInstalledCopyAloneWhenAnUpdateFails) {
  const std::string archive = archiveOf("0.2.0");
  const Ed25519PrivateKey stranger = Ed25519PrivateKey::generate();
  const std::vector<std::pair<std::function<void()>, std::string>> cases{
      {[&] { publish("0.2.0", archive, &stranger); }, "更新签名验证失败，未安装更新。"},
      {[&] {
         publish("0.2.0", archive);
         server.serve("/zavo.tar", {.body = archive, .cutAfter = 1000});
       },
       "更新服务暂不可用，请稍后重试。"},
      {[&] {
         publish("0.2.0", archive);
         server.serve("/zavo.tar", {.body = archiveOf("0.3.0")});
       },
       "更新签名验证失败，未安装更新。"},
      {[&] { publish("0.0.1", archiveOf("0.0.1")); }, "已是最新版本"},
      {[&] { server.serve("/feed.json", {.status = 404}); }, "更新服务暂不可用，请稍后重试。"},
  };
  for (const auto& [arrange, text] : cases) {
    SCOPED_TRACE(text);
    arrange();
    EXPECT_EQ(checkUntil(text).front(), "正在检查更新…");
    EXPECT_EQ(installedProgram(), "#!/bin/sh\necho 0.1.0\n");
    EXPECT_EQ(besideInstalled(), 1u);
  }

  // Read-only even for root; the test's mount namespace is its own.
  const std::string apps = installed.parent_path().string();
  publish("0.2.0", archive);
  ASSERT_EQ(mount(apps.c_str(), apps.c_str(), nullptr, MS_BIND, nullptr), 0);
  ASSERT_EQ(mount(nullptr, apps.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr), 0);
  checkUntil("更新未完成，请稍后重试。");
  EXPECT_EQ(umount(apps.c_str()), 0);
  EXPECT_EQ(installedProgram(), "#!/bin/sh\necho 0.1.0\n");
  EXPECT_EQ(relaunches, 0);
}

TEST_F(AppUpdaterLiveTest, InstallsOnceTheHelperIsIdleAndRelaunches) {
  activity.connected = true;
  const auto shown = checkUntil("更新已准备好，结束连接、配对、传输或设置后安装并重启。");
  EXPECT_NE(std::ranges::find(shown, "发现新版本 0.2.0"), shown.end());
  EXPECT_TRUE(updater().installPending());
  EXPECT_EQ(installedProgram(), "#!/bin/sh\necho 0.1.0\n");

  activity = {};
  while (relaunches == 0) queue.run(2s);
  EXPECT_EQ(texts.back(), "正在安装更新并重启…");
  EXPECT_EQ(installedProgram(), "#!/bin/sh\necho 0.2.0\n");
  EXPECT_EQ(besideInstalled(), 1u);
}

TEST(UpdaterBuild, IsOffInAnIsolatedPreviewAndWithoutAFeedAndKey) {
  setenv("VANTILE_ISOLATED_PREVIEW", "1", 1);
  EXPECT_TRUE(helperUpdaterBuild().isolated);
  setenv("VANTILE_ISOLATED_PREVIEW", "yes", 1);
  const HelperAppUpdater::Build build = helperUpdaterBuild();
  EXPECT_FALSE(build.isolated);
  unsetenv("VANTILE_ISOLATED_PREVIEW");
  EXPECT_EQ(HelperUpdatePolicy::isAvailable(build.declared, build.builtIn, false),
            !build.builtIn.feedURL.empty() && !build.builtIn.publicKey.empty());
  // A build made without the two options, as by default.
  EXPECT_FALSE(HelperUpdatePolicy::isAvailable({"com.brenquist.ZavoMacHelper", {}, {}},
                                               {"com.brenquist.ZavoMacHelper", "", ""}, false));
}

}  // namespace
}  // namespace zavo
