// The built helper's windows as a user of a Linux desktop meets them, heard through the
// accessibility bus: the toolkit's own cells in Chinese whatever the locale.
#include <gtest/gtest.h>

#include <fstream>

#include "app/system/running_helper.h"
#include "support/system.h"

namespace zavo {
namespace {

namespace fs = std::filesystem;

TEST(HelperWindows, ShowsTheFileDialogsCellsInChineseWhateverTheLocale) {
  for (const char* locale : {"C", "en_US.UTF-8"}) {
    SCOPED_TRACE(locale);
    RunningHelper running({.environment = {{"LANG", locale}, {"LC_ALL", locale}}});
    PairedPhone paired;
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    fs::create_directory(running.home() / "相册");
    std::ofstream(running.home() / "note.txt") << std::string(280, 'a');
    ASSERT_TRUE(pressOnPage("文件传输", "发送文件…"));
    ASSERT_TRUE(comesToShow("note.txt"));
    const std::string said = windowTexts();
    for (const char* cell : {"280 字节", "文件夹", "纯文本文档"})
      EXPECT_NE(said.find(cell), std::string::npos) << cell << "\n" << said;
    for (const char* english : {"bytes", "Folder", "plain text", "Dec"})
      EXPECT_EQ(said.find(english), std::string::npos) << english << "\n" << said;
    ASSERT_TRUE(pressWhenShown("取消"));
  }
}

}  // namespace
}  // namespace zavo
