#include "ui/model/setup_guide_store.h"

#include <gtest/gtest.h>

#include <map>

#include "ui_samples.h"

namespace zavo {
namespace {

class MemoryDefaults final : public UserDefaults {
 public:
  std::optional<Value> value(std::string_view key) const override {
    const auto found = values.find(std::string(key));
    return found == values.end() ? std::nullopt : std::optional(found->second);
  }
  void set(std::string_view key, Value value) override { values[std::string(key)] = value; }
  void remove(std::string_view key) override { values.erase(std::string(key)); }

  void store(std::string_view json) {
    set(HelperSetupGuideStore::storageKey, Bytes(json.begin(), json.end()));
  }
  std::string stored() const {
    const auto bytes = *data(HelperSetupGuideStore::storageKey);
    return {bytes.begin(), bytes.end()};
  }

  std::map<std::string, Value> values;
};

TEST(SetupGuideStore, ClampsStepsAndKeepsTheOtherFlag) {
  MemoryDefaults defaults;
  HelperSetupGuideStore store(defaults);
  EXPECT_EQ(store.load(), HelperSetupGuideRecord::fresh());
  EXPECT_TRUE(HelperSetupGuideStore::shouldAutoPresent(store.load(), {}));

  store.recordStep(7);
  EXPECT_EQ(defaults.stored(), R"({"completed":false,"lastStep":3,"skipped":false})");
  store.recordStep(-2);
  EXPECT_EQ(store.load().lastStep, 0);
  store.markCompleted(3);
  store.markSkipped(1);
  EXPECT_EQ(store.load(), (HelperSetupGuideRecord{true, true, 1}));
  EXPECT_FALSE(
      HelperSetupGuideStore::shouldAutoPresent(HelperSetupGuideRecord{false, true, 0}, {}));
  EXPECT_FALSE(HelperSetupGuideStore::shouldAutoPresent(
      {}, {samples::peer("3F2504E0-4F89-11D3-9A0C-0305E82C3301")}));

  store.reset();
  EXPECT_EQ(store.load(), HelperSetupGuideRecord::fresh());
}

TEST(SetupGuideStore, ReadsAnIncompleteOrForeignValueAsFresh) {
  MemoryDefaults defaults;
  HelperSetupGuideStore store(defaults);
  for (std::string_view bad :
       {R"({"completed":true})", "[1]", "{", R"({"completed":1,"skipped":false,"lastStep":0})"}) {
    defaults.store(bad);
    EXPECT_EQ(store.load(), HelperSetupGuideRecord::fresh()) << bad;
  }
  defaults.set(HelperSetupGuideStore::storageKey, std::string("text, not data"));
  EXPECT_EQ(store.load(), HelperSetupGuideRecord::fresh());

  defaults.store(R"({"completed":false,"skipped":false,"lastStep":9,"extra":1})");
  EXPECT_EQ(store.load().lastStep, 9);
  store.recordStep(2);
  EXPECT_EQ(defaults.stored(), R"({"completed":false,"lastStep":2,"skipped":false})");
}

}  // namespace
}  // namespace zavo
