#pragma once

#include <gtest/gtest.h>

#include "support/samples.h"

namespace zavo {

// The record is written as exactly this text, and the text reads back as the record.
template <class Record>
void expectForm(const Record& record, const std::string& text) {
  EXPECT_EQ(jsonText(record), text);
  EXPECT_EQ(fromJSONText<Record>(text), record) << text;
}

}  // namespace zavo
