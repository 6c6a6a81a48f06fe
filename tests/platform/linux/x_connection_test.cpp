#include "platform/linux/x_connection.h"

#include <xcb/randr.h>

#include <gtest/gtest.h>

namespace zavo {
namespace {

TEST(XConnection, OpensThePrivateDesktopAndReportsItsExtensions) {
  auto connection = XConnection::open();
  ASSERT_TRUE(connection);
  EXPECT_TRUE(connection->healthy());
  EXPECT_NE(connection->root(), XCB_WINDOW_NONE);
  EXPECT_TRUE(connection->hasExtension(&xcb_randr_id));
  EXPECT_TRUE(connection->hasExtension("XTEST"));
  EXPECT_FALSE(connection->hasExtension("NO-SUCH-EXTENSION"));
  EXPECT_FALSE(connection->isXwayland());
}

TEST(XConnection, GivesNothingWhereNoServerAnswers) {
  EXPECT_FALSE(XConnection::open(":97"));
  EXPECT_FALSE(XConnection::open("not a display"));
}

TEST(XConnection, ReturnsAFailedRequestAsAnError) {
  auto connection = XConnection::open();
  ASSERT_TRUE(connection);
  XError error;
  auto reply = xReply(*connection, xcb_get_geometry_reply,
                      xcb_get_geometry(connection->get(), 0x7fffffff), &error);
  EXPECT_FALSE(reply);
  EXPECT_EQ(error.code, XCB_DRAWABLE);
  EXPECT_EQ(error.majorOpcode, XCB_GET_GEOMETRY);

  auto checked = connection->check(xcb_map_window_checked(connection->get(), 0x7fffffff));
  ASSERT_TRUE(checked);
  EXPECT_EQ(checked->code, XCB_WINDOW);
  EXPECT_TRUE(connection->healthy());
}

}  // namespace
}  // namespace zavo
