#include "platform/linux/json_user_defaults.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

namespace zavo {
namespace {

namespace fs = std::filesystem;

class JsonUserDefaultsTest : public testing::Test {
 protected:
  void SetUp() override {
    folder = fs::temp_directory_path() / ("defaults-" + std::to_string(::getpid()));
    fs::remove_all(folder);
    file = folder / "nested" / "defaults.json";
  }
  void TearDown() override { fs::remove_all(folder); }

  std::string contents() const {
    std::ifstream input(file);
    return {std::istreambuf_iterator<char>(input), {}};
  }

  fs::path folder;
  fs::path file;
};

TEST_F(JsonUserDefaultsTest, KeepsTextsFlagsAndDataAcrossInstances) {
  {
    JsonUserDefaults defaults(file);
    EXPECT_FALSE(defaults.value("missing"));
    defaults.set("lan-enhancement-selected-interface-v1", std::string("eth0|2|ethernet|10.0.0.2"));
    defaults.set("flag", true);
    defaults.set("file-receive-folder-bookmark-v1", Bytes{'/', 't', 'm', 'p'});
  }
  EXPECT_NE(contents().find(R"("file-receive-folder-bookmark-v1":{"data":"L3RtcA=="})"),
            std::string::npos);
  struct stat status {};
  ASSERT_EQ(::stat(file.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0600u);

  JsonUserDefaults reopened(file);
  EXPECT_EQ(reopened.text("lan-enhancement-selected-interface-v1"), "eth0|2|ethernet|10.0.0.2");
  EXPECT_EQ(reopened.flag("flag"), true);
  EXPECT_EQ(reopened.data("file-receive-folder-bookmark-v1"), (Bytes{'/', 't', 'm', 'p'}));
  EXPECT_FALSE(reopened.text("flag"));
  reopened.remove("flag");
  reopened.remove("flag");
  EXPECT_FALSE(JsonUserDefaults(file).value("flag"));
  EXPECT_FALSE(fs::exists(file.string() + ".new"));
}

TEST_F(JsonUserDefaultsTest, MovesADamagedFileAsideInsteadOfOverwritingIt) {
  fs::create_directories(file.parent_path());
  std::ofstream(file) << "{\"half\": ";
  JsonUserDefaults defaults(file);
  EXPECT_FALSE(defaults.value("half"));
  defaults.set("key", std::string("value"));

  int damaged = 0;
  for (const auto& entry : fs::directory_iterator(file.parent_path()))
    if (entry.path().filename().string().starts_with("defaults.json.damaged-")) {
      std::ifstream input(entry.path());
      EXPECT_EQ(std::string(std::istreambuf_iterator<char>(input), {}), "{\"half\": ");
      ++damaged;
    }
  EXPECT_EQ(damaged, 1);
  EXPECT_EQ(contents(), R"({"key":"value"})");
}

TEST_F(JsonUserDefaultsTest, KeepsMembersOfAnotherFormAndReadsThemAsAbsent) {
  fs::create_directories(file.parent_path());
  std::ofstream(file) << R"({"number":3,"data":{"data":"!!"}})";
  JsonUserDefaults defaults(file);
  EXPECT_FALSE(defaults.value("number"));
  EXPECT_FALSE(defaults.value("data"));
  defaults.set("other", false);
  EXPECT_EQ(contents(), R"({"number":3,"data":{"data":"!!"},"other":false})");
}

}  // namespace
}  // namespace zavo
