// The interface's side of the one-time scan invitation. Every operation overwrites the fields it
// names whatever the phase; keeping them in order is the shell's part. Main thread.
#pragma once

#include <optional>
#include <string>

#include "base/clock.h"
#include "base/uuid.h"

namespace zavo {

struct HelperInvitationUIState {
  // `notice` is declared but entered by no operation.
  enum class Phase { unavailable, ready, scannable, awaitingConfirmation, committed, notice };

  Phase phase = Phase::unavailable;
  std::optional<Uuid> invitationID;
  std::optional<Date> expiresAt;
  std::optional<std::string> displayCode;
  std::optional<Uuid> deviceID;
  std::optional<std::string> notice;

  static HelperInvitationUIState make(Phase phase, std::optional<std::string> notice) {
    return {phase, {}, {}, {}, {}, std::move(notice)};
  }

  void makeReady();
  void open(Uuid invitation, Date deadline);
  void claimed(std::string code, Uuid device, Date deadline);
  void committed();
  // Without a text the default notice; an empty text is kept as given.
  void cancel(std::optional<std::string> text);
  void expire();

  // Only while scannable or awaiting confirmation: whole seconds left, rounded up, at least 0.
  std::optional<long long> secondsRemaining(Date now) const;
  bool isExpired(Date now) const { return expiresAt && now >= *expiresAt; }

  bool operator==(const HelperInvitationUIState&) const = default;
};

}  // namespace zavo
