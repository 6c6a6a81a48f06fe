#include "platform/linux/update_transfer.h"

#include <fmt/format.h>

#include "base/child_process.h"
#include "base/error.h"
#include "platform/linux/update_feed.h"
#include "platform/software_update.h"

namespace zavo {
namespace {

// curl's exit statuses that say more than "the network failed".
constexpr int httpError = 22;
constexpr int partialFile = 18;
constexpr int tooLarge = 63;
// What curl may say about a failure, for the log.
constexpr std::size_t largestComplaint = 4096;

enum class Fetching { feed, archive };

UpdateError updateError(int code, std::string reason) {
  return {std::string(UpdateError::updateErrorDomain), code, std::move(reason)};
}

[[noreturn]] void fail(Fetching what, const ChildRun& run, Seconds timeLimit) {
  const bool archive = what == Fetching::archive;
  if (run.timedOut)
    throwError(UpdateError{std::string(UpdateError::networkErrorDomain), 28,
                           fmt::format("no answer within {} s", timeLimit.count())});
  if (run.overflowed)
    throwError(archive ? updateError(UpdateError::downloadFailed, "curl complained at length")
                       : updateError(UpdateError::invalidFeed, "the feed is too long"));
  const std::string complaint(asText(run.output));
  if (!run.exit || !run.exit->status)
    throwError(updateError(UpdateError::installFailed, "curl ended by a signal"));
  switch (const int status = *run.exit->status) {
    case httpError:
      throwError(updateError(archive ? UpdateError::downloadFailed : UpdateError::feedUnavailable,
                             complaint));
    case tooLarge:
      throwError(
          updateError(archive ? UpdateError::downloadFailed : UpdateError::invalidFeed, complaint));
    case partialFile:
      if (archive) throwError(updateError(UpdateError::downloadFailed, complaint));
      [[fallthrough]];
    default:
      throwError(UpdateError{std::string(UpdateError::networkErrorDomain), status, complaint});
  }
}

// Every option that matters is given, and -q keeps the user's curlrc from adding others.
std::vector<std::string> commonArguments(const UpdateTransfer& transfer, Seconds timeLimit) {
  std::vector<std::string> arguments{
      "-q", "--silent", "--show-error", "--fail", "--location", "--max-redirs", "5", "--proto",
      "=https", "--proto-redir", "=https", "--max-time",
      fmt::format("{}", static_cast<long>(timeLimit.count())),
      // A server that stalls for a minute has gone.
      "--speed-limit", "1", "--speed-time", "60", "--user-agent", transfer.userAgent,
      // With --fail nothing of an error page is written, so standard output holds only the body
      // or, on failure, curl's complaint for the log.
      "--stderr", "-"};
  if (!transfer.extraAuthority.empty()) {
    arguments.push_back("--cacert");
    arguments.push_back(transfer.extraAuthority.string());
  }
  return arguments;
}

}  // namespace

Bytes UpdateTransfer::fetchFeed(const std::string& url, std::stop_token stop) const {
  auto arguments = commonArguments(*this, feedTimeLimit);
  for (std::string extra : std::initializer_list<std::string>{
           "--max-filesize", std::to_string(UpdateFeedItem::largestFeed), "--url"})
    arguments.push_back(std::move(extra));
  arguments.push_back(url);
  const ChildRun run = mapErrors(updateError(UpdateError::installFailed, "curl cannot start"), [&] {
    return runChild({.program = curl.string(), .arguments = arguments},
                    {.timeLimit = feedTimeLimit + 5s, .outputLimit = UpdateFeedItem::largestFeed},
                    stop);
  });
  if (!run.succeeded()) fail(Fetching::feed, run, feedTimeLimit);
  return run.output;
}

void UpdateTransfer::fetchArchive(const std::string& url, std::uint64_t length,
                                  const std::filesystem::path& file, std::stop_token stop) const {
  auto arguments = commonArguments(*this, archiveTimeLimit);
  for (std::string extra : std::initializer_list<std::string>{
           "--max-filesize", std::to_string(length), "--output", file.string(), "--url", url})
    arguments.push_back(std::move(extra));
  const ChildRun run = mapErrors(updateError(UpdateError::installFailed, "curl cannot start"), [&] {
    return runChild({.program = curl.string(), .arguments = arguments},
                    {.timeLimit = archiveTimeLimit + 5s, .outputLimit = largestComplaint}, stop);
  });
  if (!run.succeeded()) fail(Fetching::archive, run, archiveTimeLimit);
}

}  // namespace zavo
