#include "platform/linux/secret_service_error.h"

#define SECRET_API_SUBJECT_TO_CHANGE
#include <libsecret/secret.h>

#include <fmt/format.h>

#include "platform/keychain.h"

namespace zavo {

void check(const GError* error) {
  if (!error) return;
  if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED))
    throw KeychainError(KeychainStatus::dismissed, "the helper stopped waiting for the keyring");
  if (g_error_matches(error, SECRET_ERROR, SECRET_ERROR_IS_LOCKED))
    throw KeychainError(KeychainStatus::locked);
  const bool unreachable =
      error->domain == G_IO_ERROR
          ? error->code == G_IO_ERROR_TIMED_OUT || error->code == G_IO_ERROR_CLOSED
          : g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_SERVICE_UNKNOWN) ||
                g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_NO_REPLY);
  if (unreachable)
    throw KeychainError(KeychainStatus::noService, "the Secret Service does not answer");
  // Its message could name an item, so only where it came from.
  throw KeychainError(KeychainStatus::failed,
                      fmt::format("the Secret Service failed ({} {})",
                                  g_quark_to_string(error->domain), error->code));
}

}  // namespace zavo
