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

}  // namespace
}  // namespace zavo
