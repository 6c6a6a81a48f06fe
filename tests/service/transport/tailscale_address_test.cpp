#include "service/transport/tailscale_address.h"

#include <gtest/gtest.h>

namespace zavo {
namespace {

using namespace std::string_literals;
using HelperTailscaleAddress::parse;

TEST(TailscaleAddress, IsExactlyOneCanonicalAddressOfTheRange) {
  for (const std::string& address : {"100.64.0.0"s, "100.101.102.103"s, "100.127.255.255"s})
    EXPECT_EQ(parse(0, asBytes(" \t\v" + address + "\f\r\n")), address);
  EXPECT_FALSE(parse(1, asBytes("100.64.0.1\n")));
  for (const std::string& output :
       {""s, "\n"s, "100.64.0.1\n100.64.0.2\n"s, "100.064.0.1"s, "100.64.0.+1"s, "100.64.0.256"s,
        "100.128.0.1"s, "100.63.255.255"s, "127.0.0.1"s, "100.64.0"s, "100.64.0.1."s,
        "100.64.0.1\0"s, "100.64.0.1\xff"s, "fd7a:115c::1"s})
    EXPECT_FALSE(parse(0, asBytes(output))) << output;
}

}  // namespace
}  // namespace zavo
