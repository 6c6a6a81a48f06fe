#include <gtest/gtest.h>

#include "ui/model/invitation_state.h"
#include "ui/model/pairing_state.h"
#include "ui_samples.h"

namespace zavo {
namespace {

using namespace std::chrono;
using samples::at;

const Date t = at(1'800'000'000'000);

TEST(PairingState, ClosesTheWindowAtItsEndAndExpiresRequestsFirst) {
  HelperPairingState state;
  state.open(t);
  EXPECT_TRUE(state.isOpen(t + 119'900ms));
  EXPECT_FALSE(state.isOpen(t + 120s));
  EXPECT_FALSE(state.expire(t + 120s));
  EXPECT_FALSE(state.windowEndsAt);
  EXPECT_EQ(state.notice, "配对时间已结束，可重新开启后重试。");

  state.open(t);
  state.receive({"123456", samples::uuid("0A000000-0000-0000-0000-000000000001"), t + 200s});
  EXPECT_FALSE(state.expire(t + 150s));
  EXPECT_EQ(state.notice, "仅当两端数字一致时允许。");
  EXPECT_TRUE(state.canApprove(t + 150s));
  EXPECT_FALSE(state.approve(t + 200s));
  EXPECT_EQ(state.notice, "配对码已过期，请重新开启配对后重试。");
  EXPECT_FALSE(state.pending || state.windowEndsAt);

  state.showNotice("");
  EXPECT_EQ(state, HelperPairingState{});
}

TEST(InvitationState, CountsDownOnlyWhileItsDeadlineMatters) {
  HelperInvitationUIState state;
  const Uuid invitation = samples::uuid("00112233-4455-6677-8899-aabbccddeeff");
  state.open(invitation, t);
  EXPECT_EQ(state.secondsRemaining(t - 119'200ms), 120);
  EXPECT_EQ(state.secondsRemaining(t - 400ms), 1);
  EXPECT_EQ(state.secondsRemaining(t + 1s), 0);
  EXPECT_TRUE(state.isExpired(t));
  EXPECT_FALSE(state.isExpired(t - 1ms));

  state.claimed("654321", invitation, t + 60s);
  EXPECT_EQ(state.invitationID, invitation);
  EXPECT_EQ(state.secondsRemaining(t), 60);
  state.committed();
  EXPECT_FALSE(state.secondsRemaining(t));
  EXPECT_EQ(state.invitationID, invitation);

  state.cancel(std::nullopt);
  EXPECT_EQ(state.notice, "邀请已取消。需要时请重新生成。");
  state.cancel("");
  EXPECT_EQ(state.notice, "");
  EXPECT_EQ(state.phase, HelperInvitationUIState::Phase::ready);
}

}  // namespace
}  // namespace zavo
