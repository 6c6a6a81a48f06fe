#include "base/text_table.h"

#include <gtest/gtest.h>

namespace zavo {
namespace {

TEST(TextTable, UsesTheTablesWordingAndOtherwiseTheKey) {
  constexpr TextEntry table[] = {{"greeting", "你好，%@"}};
  EXPECT_EQ(lookUpText(table, "greeting", {"Zavo"}), "你好，Zavo");
  EXPECT_EQ(lookUpText(table, "%d/%ld/%lld 100%", {1, -2L, 3'000'000'000LL}),
            "1/-2/3000000000 100%");
}

TEST(TextTable, NeverReadsAValueAsAFormat) {
  EXPECT_EQ(lookUpText({}, "%@ → %@", {"a%@%n%lld.txt", "b"}), "a%@%n%lld.txt → b");
  EXPECT_EQ(lookUpText({}, "%@ and %@", {"one"}), "one and %@");
}

}  // namespace
}  // namespace zavo
