#include "app/app_updater.h"

#include <gtest/gtest.h>

#include "platform/linux/epoll_main_queue.h"

namespace zavo {
namespace {

using Activity = HelperUpdatePolicy::Activity;

// The updater as the driver sees it: properties to set, and calls to note.
struct FakeController final : SoftwareUpdater {
  void start() override { started = true; }
  bool canCheckForUpdates() const override { return checkable; }
  bool automaticallyChecksForUpdates() const override { return automatic; }
  void setAutomaticallyChecksForUpdates(bool checks) override { automatic = checks; }
  std::optional<Date> lastUpdateCheckDate() const override { return lastCheck; }
  void checkForUpdates() override { ++checks; }
  void observeProperties(std::function<void()> changed) override { observer = std::move(changed); }

  bool started = false;
  bool checkable = true;
  bool automatic = true;
  std::optional<Date> lastCheck;
  int checks = 0;
  std::function<void()> observer;
};

UpdateError updaterError(int code) { return {"update", code, ""}; }

const HelperUpdatePolicy::BuiltIn builtIn{"com.brenquist.ZavoMacHelper",
                                          "https://updates.example/feed.json",
                                          "MCowBQYDK2VwAyEAGb9ECWmEzf6FQbrBZ9w7lshQhqo="};

struct AppUpdaterTest : testing::Test {
  HelperAppUpdater makeUpdater(HelperUpdatePolicy::Declared declared, bool isolated = false) {
    return HelperAppUpdater(
        queue, {declared, builtIn, isolated},
        [this](SoftwareUpdaterDelegate&) {
          auto made = std::make_unique<FakeController>();
          controller = made.get();
          return made;
        },
        [this] { return activity; },
        [this](const HelperUpdatePresentation& shown) { published.push_back(shown); });
  }
  const HelperUpdatePolicy::Declared matching{std::string(builtIn.bundleIdentifier),
                                              std::string(builtIn.feedURL),
                                              std::string(builtIn.publicKey)};

  std::string shown() const { return published.empty() ? "" : published.back().statusText; }

  Uptime now;
  EpollMainQueue queue{[this] { return now; }};
  FakeController* controller = nullptr;
  Activity activity;
  std::vector<HelperUpdatePresentation> published;
};

TEST_F(AppUpdaterTest, StaysOffForABuildThatIsNotTheMakersOrIsAnIsolatedPreview) {
  auto without = [&](auto change) {
    auto declared = matching;
    change(declared);
    return declared;
  };
  const std::vector<std::pair<HelperUpdatePolicy::Declared, bool>> builds{
      {matching, true},
      {without([](auto& d) { d.publicKey.reset(); }), false},
      {without([](auto& d) { d.feedURL = *d.feedURL + "/"; }), false},
      {without([](auto& d) { d.publicKey->back() = 'A'; }), false},
      {without([](auto& d) { d.bundleIdentifier = "com.example.copy"; }), false}};
  for (const auto& [declared, isolated] : builds) {
    HelperAppUpdater updater = makeUpdater(declared, isolated);
    updater.start();
    updater.start();
    EXPECT_EQ(controller, nullptr);
    ASSERT_EQ(published.size(), 2u);
    EXPECT_EQ(published[0], published[1]);
    EXPECT_EQ(published[0],
              (HelperUpdatePresentation{"此构建未启用在线更新", false, false, false}));
    updater.checkForUpdates();
    updater.setAutomaticUpdates(true);
    EXPECT_EQ(published.size(), 2u);
    published.clear();
  }
}

TEST_F(AppUpdaterTest, StartsTheUpdaterOnceAndShowsItsProperties) {
  HelperAppUpdater updater = makeUpdater(matching);
  updater.start();
  ASSERT_NE(controller, nullptr);
  FakeController* first = controller;
  updater.start();
  EXPECT_EQ(controller, first);
  EXPECT_TRUE(controller->started);
  EXPECT_EQ(published.back(), (HelperUpdatePresentation{"尚未检查更新", true, true, true}));

  controller->lastCheck = Date(std::chrono::milliseconds(1'800'000'000'000));
  controller->checkable = false;
  controller->observer();
  // The change is shown on a later turn of the queue.
  const std::size_t before = published.size();
  queue.run();
  ASSERT_EQ(published.size(), before + 1);
  EXPECT_FALSE(published.back().canCheck);
  EXPECT_EQ(published.back().lastCheckedText, lastCheckedText(*controller->lastCheck));

  updater.setAutomaticUpdates(false);
  EXPECT_FALSE(controller->automatic);
  EXPECT_FALSE(published.back().automaticallyChecks);
}

TEST_F(AppUpdaterTest, TurnsEachOutcomeOfACheckIntoItsText) {
  HelperAppUpdater updater = makeUpdater(matching);
  updater.start();
  updater.checkForUpdates();
  EXPECT_EQ(controller->checks, 1);
  EXPECT_EQ(shown(), "正在检查更新…");

  const std::vector<std::pair<UpdateError, std::string>> outcomes{
      {updaterError(1001), "已是最新版本"},
      {updaterError(1000), "更新服务暂不可用，请稍后重试。"},
      {updaterError(1002), "更新服务暂不可用，请稍后重试。"},
      {updaterError(2001), "更新服务暂不可用，请稍后重试。"},
      {updaterError(3001), "更新签名验证失败，未安装更新。"},
      {updaterError(3002), "更新签名验证失败，未安装更新。"},
      {updaterError(2000), "更新未完成，请稍后重试。"},
      {updaterError(4000), "更新未完成，请稍后重试。"},
      {{"network", 7, ""}, "无法连接更新服务器，请检查网络后重试。"},
      {{"network", 1001, ""}, "无法连接更新服务器，请检查网络后重试。"},
      {{"other", 3001, ""}, "更新未完成，请稍后重试。"}};
  for (const auto& [error, text] : outcomes) {
    updater.didFinishLoadingFeed();
    updater.didAbort(error);
    // The end of the cycle keeps what the check found.
    updater.didFinishUpdateCycle(std::nullopt);
    EXPECT_EQ(shown(), text) << error.domain << " " << error.code;
  }

  updater.didFinishLoadingFeed();
  updater.didNotFindUpdate(updaterError(1001));
  updater.didFinishUpdateCycle(updaterError(1001));
  EXPECT_EQ(shown(), "已是最新版本");
  updater.didFinishLoadingFeed();
  updater.didFindValidUpdate({"0.2.0"});
  EXPECT_EQ(shown(), "发现新版本 0.2.0");
  updater.didFinishUpdateCycle(std::nullopt);
  EXPECT_EQ(shown(), "发现新版本 0.2.0");
  updater.didFinishLoadingFeed();
  updater.didFinishUpdateCycle(std::nullopt);
  EXPECT_EQ(shown(), "检查完成");
}

TEST_F(AppUpdaterTest, InstallsAtOnceWhenNothingIsBusy) {
  HelperAppUpdater updater = makeUpdater(matching);
  updater.start();
  int installs = 0;
  EXPECT_FALSE(updater.shouldPostponeRelaunch({"0.2.0"}, [&] { ++installs; }));
  EXPECT_EQ(installs, 0);
  EXPECT_FALSE(updater.installPending());
  EXPECT_NE(shown(), "更新已准备好，结束连接、配对、传输或设置后安装并重启。");
}

TEST_F(AppUpdaterTest, HoldsTheInstallWhileAnythingIsBusyAndGoesOnWithinASecondOfIdle) {
  HelperAppUpdater updater = makeUpdater(matching);
  updater.start();
  for (Activity busy : {Activity{.connected = true}, Activity{.pairing = true},
                        Activity{.transferring = true}, Activity{.configuring = true}}) {
    activity = busy;
    int installs = 0;
    ASSERT_TRUE(updater.shouldPostponeRelaunch({"0.2.0"}, [&] { ++installs; }));
    EXPECT_EQ(shown(), "更新已准备好，结束连接、配对、传输或设置后安装并重启。");
    EXPECT_FALSE(published.back().canCheck);
    EXPECT_FALSE(updater.canCheck());
    updater.checkForUpdates();
    EXPECT_EQ(controller->checks, 0);

    now += 5s;
    queue.run();
    EXPECT_EQ(installs, 0);
    activity = {};
    now += 1s;
    queue.run();
    EXPECT_EQ(installs, 1);
    EXPECT_EQ(shown(), "正在安装更新并重启…");
    EXPECT_FALSE(updater.installPending());
    now += 5s;
    queue.run();
    EXPECT_EQ(installs, 1);
  }
}

TEST_F(AppUpdaterTest, DropsAHeldInstallWhenTheCycleFails) {
  HelperAppUpdater updater = makeUpdater(matching);
  updater.start();
  activity.connected = true;
  int installs = 0;
  ASSERT_TRUE(updater.shouldPostponeRelaunch({"0.2.0"}, [&] { ++installs; }));
  updater.didAbort(updaterError(4001));
  EXPECT_FALSE(updater.installPending());
  EXPECT_EQ(shown(), "更新未完成，请稍后重试。");
  activity = {};
  now += 10s;
  queue.run();
  EXPECT_EQ(installs, 0);
  EXPECT_EQ(shown(), "更新未完成，请稍后重试。");
}

TEST(UpdateInstallGate, KeepsOnlyTheLatestInstallAndRunsItOnce) {
  HelperUpdateInstallGate gate;
  std::string ran;
  EXPECT_FALSE(gate.postpone({}, [&] { ran += 'x'; }));
  EXPECT_FALSE(gate.isPending());
  EXPECT_TRUE(gate.postpone({.pairing = true}, [&] { ran += 'a'; }));
  EXPECT_TRUE(gate.postpone({.pairing = true}, [&] { ran += 'b'; }));
  gate.resumeIfIdle({.transferring = true});
  EXPECT_TRUE(gate.isPending());
  gate.resumeIfIdle({});
  gate.resumeIfIdle({});
  EXPECT_EQ(ran, "b");
  EXPECT_FALSE(gate.isPending());
  EXPECT_TRUE(gate.postpone({.configuring = true}, [&] { ran += 'c'; }));
  gate.cancel();
  gate.resumeIfIdle({});
  EXPECT_EQ(ran, "b");
}

}  // namespace
}  // namespace zavo
