// The interface's side of display-code pairing: the two-minute window, the one request that waits
// for the user, and the notice under the pairing controls. A plain value without a clock: the shell
// passes the time and calls `expire` on every tick. Main thread.
#pragma once

#include <optional>
#include <string>

#include "ui/model/snapshot.h"

namespace zavo {

class HelperPairingState {
 public:
  static constexpr Seconds windowLength{120};

  std::optional<Date> windowEndsAt;
  std::optional<HelperUIPendingPairing> pending;
  std::string notice;

  bool isOpen(Date now) const { return windowEndsAt && now < *windowEndsAt; }
  bool canApprove(Date now) const { return pending && now < pending->expiresAt; }

  void open(Date now);
  void receive(HelperUIPendingPairing request);
  void close();
  void reject();
  void disconnect();
  // The notice exactly as given.
  void showNotice(std::string text);

  // True when the request was approved in time; a late one is expired as the next tick would.
  bool approve(Date now);
  // True only when a pending request has just run out; the end of the window alone is false.
  bool expire(Date now);

  bool operator==(const HelperPairingState&) const = default;

 private:
  void clear(std::string text);
};

}  // namespace zavo
