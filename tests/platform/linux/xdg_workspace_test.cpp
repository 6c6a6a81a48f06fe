#include "platform/linux/xdg_workspace.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>

#include "platform/linux/epoll_main_queue.h"
#include "support/temporary_folder.h"

namespace zavo {
namespace {

// The real xdg-open, with a desktop whose default handler for folders and web links is a script
// that notes what it was given.
struct XdgWorkspaceTest : testing::Test {
  XdgWorkspaceTest() {
    std::filesystem::create_directories(root / "data/applications");
    std::filesystem::create_directories(root / "config");
    std::ofstream(root / "handler")
        << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << root.string() << "/opened'\n";
    std::filesystem::permissions(root / "handler", std::filesystem::perms::owner_all);
    std::ofstream(root / "data/applications/test-handler.desktop")
        << "[Desktop Entry]\nType=Application\nName=Handler\nExec=" << (root / "handler").string()
        << " %u\nMimeType=inode/directory;x-scheme-handler/http;x-scheme-handler/https;\n";
    std::ofstream(root / "config/mimeapps.list")
        << "[Default Applications]\ninode/directory=test-handler.desktop\n"
           "x-scheme-handler/http=test-handler.desktop\n"
           "x-scheme-handler/https=test-handler.desktop\n";
    setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
    unsetenv("BROWSER");
  }
  ~XdgWorkspaceTest() override {
    unsetenv("XDG_DATA_HOME");
    unsetenv("XDG_CONFIG_HOME");
  }

  // Whether the folder was opened, once the workspace has answered.
  bool openFolder(const std::filesystem::path& folder) {
    std::optional<bool> answer;
    workspace.openFolder(folder, [&](bool opened) { answer = opened; });
    while (!answer) queue.run(30s);
    return *answer;
  }

  // Runs the queue until every opener has ended, and returns what the handler was given.
  std::string opened() {
    while (workspace.running() > 0) queue.run(30s);
    std::ifstream file(root / "opened");
    return std::string(std::istreambuf_iterator<char>(file), {});
  }

  TemporaryFolder temporary;
  const std::filesystem::path& root = temporary.path();
  EpollMainQueue queue;
  XdgWorkspace workspace{queue, "/usr/bin/xdg-open"};
};

TEST_F(XdgWorkspaceTest, HandsFoldersAndWebLinksToTheDefaultHandler) {
  ASSERT_TRUE(openFolder(root / "data"));
  EXPECT_EQ(opened(), (root / "data").string() + "\n");
  std::filesystem::remove(root / "opened");
  ASSERT_TRUE(workspace.openLink("https://example.org/a?b=c&d=$e"));
  EXPECT_EQ(opened(), "https://example.org/a?b=c&d=$e\n");
}

TEST_F(XdgWorkspaceTest, StartsNothingForWhatHasNoHandlerHereOrCouldPassForAnOption) {
  for (std::string_view link :
       {"x-apple.systempreferences:com.apple.preference.security?Privacy_Accessibility", "-h",
        "file:///etc/passwd", "https://example.org/a b", "javascript:alert(1)"})
    EXPECT_FALSE(workspace.openLink(link)) << link;
  EXPECT_FALSE(openFolder("data"));
  EXPECT_FALSE(openFolder(root / "missing"));
  EXPECT_EQ(workspace.running(), 0u);
  EXPECT_EQ(opened(), "");
}

TEST_F(XdgWorkspaceTest, ReapsAnOpenerThatCannotStartOrFails) {
  XdgWorkspace broken(queue, root / "no-such-opener");
  EXPECT_FALSE(broken.openLink("https://example.org/"));
  XdgWorkspace failing(queue, "/bin/false");
  EXPECT_TRUE(failing.openLink("https://example.org/"));
  while (failing.running() > 0) queue.run(30s);
}

TEST_F(XdgWorkspaceTest, SaysAFolderWasNotOpenedWhenTheDesktopCouldNotOpenIt) {
  // A handler that fails, and then none at all.
  std::ofstream(root / "handler") << "#!/bin/sh\nexit 1\n";
  EXPECT_FALSE(openFolder(root / "data"));
  std::filesystem::remove(root / "config/mimeapps.list");
  std::filesystem::remove(root / "data/applications/test-handler.desktop");
  EXPECT_FALSE(openFolder(root / "data"));
  EXPECT_EQ(workspace.running(), 0u);
}

// A desktop whose settings programs lie in `root`/bin, a link away from a folder named relatively,
// and note what they were given.
struct XdgSettingsTest : XdgWorkspaceTest {
  XdgSettingsTest() {
    std::filesystem::create_directories(root / "bin");
    for (const char* name : {"gnome-control-center", "xfce4-session-settings"}) {
      std::ofstream(root / "bin" / name)
          << "#!/bin/sh\nprintf '%s %s\\n' \"$0\" \"$*\" >> '" << root.string() << "/opened'\n";
      std::filesystem::permissions(root / "bin" / name, std::filesystem::perms::owner_all);
    }
  }

  // What the desktop answered, once it has.
  bool openSettings(XdgWorkspace& on, SettingsPane pane) {
    std::optional<bool> answer;
    on.openSettings(pane, [&](bool opened) { answer = opened; });
    while (!answer) queue.run(30s);
    return *answer;
  }

  std::unique_ptr<XdgWorkspace> on(std::string names, std::string folders = {}) {
    return std::make_unique<XdgWorkspace>(
        queue, "/usr/bin/xdg-open",
        XdgWorkspace::Desktop{.names = std::move(names),
                              .programFolders = folders.empty() ? (root / "bin").string() : folders,
                              .autostartFolder = root / "config/autostart"});
  }
};

TEST_F(XdgSettingsTest, StartsTheSettingsProgramOfTheDesktopThatRuns) {
  EXPECT_TRUE(openSettings(*on("ubuntu:GNOME"), SettingsPane::screenSharing));
  EXPECT_TRUE(openSettings(*on("XFCE"), SettingsPane::loginItems));
  EXPECT_EQ(opened(), (root / "bin/gnome-control-center").string() + " sharing\n" +
                          (root / "bin/xfce4-session-settings").string() + " \n");
}

TEST_F(XdgSettingsTest, ShowsTheFolderOfAutostartEntriesWhereTheDesktopHasNoSettingsForThem) {
  EXPECT_TRUE(openSettings(*on("GNOME"), SettingsPane::loginItems));
  EXPECT_TRUE(std::filesystem::is_directory(root / "config/autostart"));
  EXPECT_EQ(opened(), (root / "config/autostart").string() + "\n");
}

TEST_F(XdgSettingsTest, SaysSoWhenNothingShowsTheSettingsOrWhatShowsThemFails) {
  // Another desktop's program, one found only through a relative folder, and no desktop at all.
  std::filesystem::create_directories(root / "relative");
  std::filesystem::create_symlink(root / "bin/gnome-control-center",
                                  root / "relative/gnome-control-center");
  const auto startedIn = std::filesystem::current_path();
  std::filesystem::current_path(root);
  for (const auto& [names, folders] :
       {std::pair{"XFCE", ""}, std::pair{"GNOME", "relative:bin-no"}, std::pair{"", ""}}) {
    const auto workspace = on(names, folders);
    EXPECT_FALSE(openSettings(*workspace, SettingsPane::screenSharing)) << names << folders;
    EXPECT_EQ(workspace->running(), 0u);
  }
  std::filesystem::current_path(startedIn);
  EXPECT_EQ(opened(), "");

  std::ofstream(root / "bin/gnome-control-center") << "#!/bin/sh\nexit 1\n";
  const auto gnome = on("GNOME");
  EXPECT_FALSE(openSettings(*gnome, SettingsPane::screenSharing));
  // Nothing on the desktop opens the folder either.
  std::filesystem::remove(root / "config/mimeapps.list");
  std::filesystem::remove(root / "data/applications/test-handler.desktop");
  EXPECT_FALSE(openSettings(*gnome, SettingsPane::loginItems));
}

}  // namespace
}  // namespace zavo
