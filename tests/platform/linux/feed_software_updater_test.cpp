#include "platform/linux/feed_software_updater.h"

#include <gtest/gtest.h>
#include <sys/mount.h>

#include <fstream>
#include <map>

#include "core/wire/wire_formats.h"
#include "crypto/digest.h"
#include "crypto/ed25519.h"
#include "platform/linux/epoll_main_queue.h"
#include "platform/linux/single_instance.h"
#include "support/memory_user_defaults.h"
#include "support/system.h"
#include "support/update_rig.h"

namespace zavo {
namespace {

using Choice = UpdateUserDriver::Choice;

// Notes every callback as a line, and answers the user's question and the relaunch as told.
struct Recorder final : SoftwareUpdaterDelegate, UpdateUserDriver {
  static std::string text(const UpdateError& error) {
    return error.domain + " " + std::to_string(error.code);
  }

  void didFinishLoadingFeed() override { events.push_back("loaded"); }
  void didFindValidUpdate(const UpdateItem& item) override {
    events.push_back("found " + item.displayVersion);
  }
  void didNotFindUpdate(const UpdateError& error) override {
    events.push_back("none " + text(error));
  }
  void didAbort(const UpdateError& error) override { events.push_back("abort " + text(error)); }
  void didFinishUpdateCycle(const std::optional<UpdateError>& error) override {
    events.push_back(error ? "finished " + text(*error) : "finished");
    finished = true;
  }
  bool shouldPostponeRelaunch(const UpdateItem& item, std::function<void()> install) override {
    events.push_back("relaunch? " + item.displayVersion);
    if (postpone) held = std::move(install);
    return postpone;
  }
  void offerUpdate(const UpdateItem& item, std::function<void(Choice)> reply) override {
    events.push_back("offer " + item.displayVersion);
    reply(choice);
  }

  std::vector<std::string> events;
  bool finished = false;
  Choice choice = Choice::install;
  bool postpone = false;
  std::function<void()> held;
};

struct FeedSoftwareUpdaterTest : testing::Test, UpdateRig {
  void publish(const std::string& version, const std::string& archive,
               const Ed25519PrivateKey* signer = nullptr) {
    UpdateRig::publish(version, archive, signer);
  }

  // Runs one check to its end, and returns what the delegate and the user driver heard.
  std::vector<std::string> check() {
    updater.start();
    updater.checkForUpdates();
    for (const Uptime deadline = currentUptime() + 60s; !recorder.finished;)
      if (currentUptime() > deadline) {
        ADD_FAILURE() << "the cycle did not finish";
        break;
      } else {
        queue.run(100ms);
      }
    recorder.finished = false;
    return std::exchange(recorder.events, {});
  }

  std::string installedVersion() const { return installedProgram(); }
  // Nothing but the programs' folder is left beside it.
  std::size_t foldersBesideIt() const { return besideInstalled(); }

  Uptime now;
  EpollMainQueue queue{[this] { return now; }};
  MemoryUserDefaults defaults;
  Recorder recorder;
  std::vector<std::filesystem::path> relaunched;

  FeedSoftwareUpdater::Collaborators collaborators(
      std::function<void(const std::filesystem::path& program)> relaunch) {
    return {.queue = queue,
            .defaults = defaults,
            .delegate = recorder,
            .userDriver = recorder,
            .relaunch = std::move(relaunch),
            .clock = [] { return HelperWireFormats::dateFromMilliseconds(1'800'000'000'000); }};
  }

  FeedSoftwareUpdater updater{configuration(),
                              collaborators([this](const std::filesystem::path& program) {
                                relaunched.push_back(program);
                              })};
};

TEST_F(FeedSoftwareUpdaterTest, InstallsANewerSignedVersionInPlaceAndRelaunchesIt) {
  EXPECT_EQ(check(), (std::vector<std::string>{"loaded", "found 0.2.0", "offer 0.2.0",
                                               "relaunch? 0.2.0", "finished"}));
  EXPECT_EQ(installedVersion(), "#!/bin/sh\necho 0.2.0\n");
  EXPECT_EQ(shell("'" + (installed / "ZavoMacHelper").string() + "'"), "0.2.0\n");
  EXPECT_EQ(relaunched, std::vector{installed / "ZavoMacHelper"});
  EXPECT_EQ(foldersBesideIt(), 1u);
}

TEST_F(FeedSoftwareUpdaterTest, RelaunchesTheNewProgramAsTheCopyThatTakesOver) {
  // The new version notes how it was started.
  const std::filesystem::path build = temporary / "build-taking-over";
  const std::filesystem::path said = temporary / "started-with";
  std::filesystem::create_directories(build);
  std::ofstream(build / program) << "#!/bin/sh\necho \"$*\" > '" << said.string() << ".new'\nmv '"
                                 << said.string() << ".new' '" << said.string() << "'\n";
  std::filesystem::permissions(build / program, std::filesystem::perms::owner_all);
  shell("tar -cf '" + build.string() + ".tar' -C '" + build.string() + "' .");
  std::ifstream archive(build.string() + ".tar", std::ios::binary);
  publish("0.3.0", std::string(std::istreambuf_iterator<char>(archive), {}));

  FeedSoftwareUpdater relaunching{configuration(), collaborators(SingleInstance::startSuccessor)};
  relaunching.start();
  relaunching.checkForUpdates();
  while (!recorder.finished) queue.run(100ms);
  ASSERT_TRUE(eventually([&] { return std::filesystem::exists(said); }));
  std::ifstream started(said);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(started), {}),
            std::string(SingleInstance::takeOverArgument) + "\n");
}

TEST_F(FeedSoftwareUpdaterTest, RemovesWhatAnInterruptedUpdateLeftBehind) {
  std::filesystem::create_directories(installed.parent_path() / ".zavo-update-AbC123/programs");
  std::filesystem::create_directories(installed.parent_path() / "zavo-update-kept");
  updater.start();
  EXPECT_EQ(foldersBesideIt(), 2u);
  EXPECT_TRUE(std::filesystem::exists(installed.parent_path() / "zavo-update-kept"));
}

TEST_F(FeedSoftwareUpdaterTest, HoldsTheInstallBackUntilTheApplicationLetsItGoOn) {
  recorder.postpone = true;
  updater.start();
  updater.checkForUpdates();
  while (!recorder.held) queue.run(100ms);
  EXPECT_FALSE(updater.canCheckForUpdates());
  EXPECT_EQ(installedVersion(), "#!/bin/sh\necho 0.1.0\n");
  EXPECT_TRUE(relaunched.empty());

  std::exchange(recorder.held, nullptr)();
  EXPECT_EQ(recorder.events.back(), "finished");
  EXPECT_EQ(installedVersion(), "#!/bin/sh\necho 0.2.0\n");
  EXPECT_EQ(relaunched.size(), 1u);
  EXPECT_TRUE(updater.canCheckForUpdates());
}

TEST_F(FeedSoftwareUpdaterTest, LeavesTheInstalledCopyAloneWhenAnythingIsWrong) {
  const Ed25519PrivateKey stranger = Ed25519PrivateKey::generate();
  const std::string archive = archiveOf("0.2.0");
  const std::vector<std::string> offered{"loaded", "found 0.2.0", "offer 0.2.0"};
  const auto then = [&](std::vector<std::string> events, const std::string& failure) {
    events.push_back(failure);
    events.push_back("finished " + failure.substr(failure.find(' ') + 1));
    return events;
  };
  struct Case {
    std::string name;
    std::function<void()> arrange;
    std::vector<std::string> events;
  };
  const std::vector<Case> cases{
      {"signed by another key", [&] { publish("0.2.0", archive, &stranger); },
       then({"loaded"}, "abort update 3001")},
      {"cut short",
       [&] {
         publish("0.2.0", archive);
         server.serve("/zavo.tar", {.body = archive, .cutAfter = archive.size() / 2});
       },
       then(offered, "abort update 2001")},
      {"another archive of the same length",
       [&] {
         publish("0.2.0", archive);
         const std::string other = archiveOf("0.3.0");
         ASSERT_EQ(other.size(), archive.size());
         server.serve("/zavo.tar", {.body = other});
       },
       then(offered, "abort update 3001")},
      {"an archive without the program", [&] { publish("0.2.0", archiveOf("0.2.0", "Other")); },
       then(offered, "abort update 4001")},
      {"an older version",
       [&] { publish("0.0.9", archiveOf("0.0.9")); },
       {"loaded", "none update 1001", "finished update 1001"}},
      {"the same version",
       [&] { publish("0.1", archiveOf("0.1")); },
       {"loaded", "none update 1001", "finished update 1001"}},
      {"no feed", [&] { server.serve("/feed.json", {.status = 404}); },
       then({}, "abort update 1000")},
      {"a feed that is not one", [&] { server.serve("/feed.json", {.body = "<rss/>"}); },
       then({}, "abort update 1002")},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    test.arrange();
    EXPECT_EQ(check(), test.events);
    EXPECT_EQ(installedVersion(), "#!/bin/sh\necho 0.1.0\n");
    EXPECT_EQ(foldersBesideIt(), 1u);
  }
  EXPECT_TRUE(relaunched.empty());
}

TEST_F(FeedSoftwareUpdaterTest, LeavesAFolderThatCannotBeWrittenAloneBeforeDownloading) {
  // Read-only even for root, who may write anywhere else; the test's mount namespace is its own.
  const std::string apps = installed.parent_path().string();
  ASSERT_EQ(mount(apps.c_str(), apps.c_str(), nullptr, MS_BIND, nullptr), 0);
  ASSERT_EQ(mount(nullptr, apps.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr), 0);
  EXPECT_EQ(check(), (std::vector<std::string>{"loaded", "found 0.2.0", "offer 0.2.0",
                                               "abort update 4000", "finished update 4000"}));
  EXPECT_EQ(server.requestCount("/zavo.tar"), 0u);
  EXPECT_EQ(umount(apps.c_str()), 0);
  EXPECT_EQ(installedVersion(), "#!/bin/sh\necho 0.1.0\n");
}

TEST_F(FeedSoftwareUpdaterTest, ReportsAServerThatCannotBeReachedAsANetworkFailure) {
  FeedSoftwareUpdater offline(
      {.feedURL = "https://localhost:1/feed.json",
       .publicKey = HelperWireFormats::base64(key.publicKey()),
       .currentVersion = "0.1.0",
       .installedFolder = installed,
       .executable = "ZavoMacHelper"},
      {.queue = queue, .defaults = defaults, .delegate = recorder, .userDriver = recorder});
  offline.start();
  offline.checkForUpdates();
  while (!recorder.finished) queue.run(100ms);
  EXPECT_EQ(recorder.events, (std::vector<std::string>{"abort network 7", "finished network 7"}));
}

TEST_F(FeedSoftwareUpdaterTest, DownloadsNothingWhenTheUserSaysNotNow) {
  recorder.choice = Choice::notNow;
  EXPECT_EQ(check(),
            (std::vector<std::string>{"loaded", "found 0.2.0", "offer 0.2.0", "finished"}));
  EXPECT_EQ(server.requestCount("/zavo.tar"), 0u);
  EXPECT_EQ(foldersBesideIt(), 1u);
}

TEST_F(FeedSoftwareUpdaterTest, KeepsItsSettingsAndChecksByItselfWhenTheyAreDue) {
  int changes = 0;
  updater.observeProperties([&] { ++changes; });
  EXPECT_FALSE(updater.canCheckForUpdates());
  updater.start();
  EXPECT_TRUE(updater.canCheckForUpdates());
  EXPECT_TRUE(updater.automaticallyChecksForUpdates());
  EXPECT_EQ(changes, 1);

  recorder.choice = Choice::notNow;
  // The first check waits a minute after the start.
  now += 59s;
  queue.run();
  EXPECT_EQ(server.requestCount("/feed.json"), 0u);
  now += 1s;
  queue.run();
  EXPECT_FALSE(updater.canCheckForUpdates());
  while (!recorder.finished) queue.run(100ms);
  EXPECT_EQ(server.requestCount("/feed.json"), 1u);
  EXPECT_EQ(updater.lastUpdateCheckDate(),
            HelperWireFormats::dateFromMilliseconds(1'800'000'000'000));
  EXPECT_EQ(defaults.text(FeedSoftwareUpdater::lastCheckKey), "1800000000000");

  updater.setAutomaticallyChecksForUpdates(false);
  EXPECT_EQ(defaults.flag(FeedSoftwareUpdater::automaticChecksKey), false);
  now += 48h;
  queue.run();
  EXPECT_EQ(server.requestCount("/feed.json"), 1u);
}

}  // namespace
}  // namespace zavo
