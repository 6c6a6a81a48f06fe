// The paired devices are loaded for every signed request, so this caps the speed of file transfers.
#include <libsecret/secret.h>

#include <stdexcept>

#include "comparison.h"
#include "platform/linux/secret_service_keychain.h"
#include "service/trust/identity_store.h"
#include "service/trust/pairing_store.h"
#include "support/samples.h"

namespace zavo {
namespace {

void loadAll(benchmark::State& state, std::uint8_t deviceCount, std::optional<double> limit) {
  const std::string service = "com.brenquist.ZavoMacHelper";
  SecretServiceKeychain keychain;
  HelperKeychainIdentityStore(keychain, {service, "helper-identity"}).loadOrCreate();
  const HelperKeychainPairingStore store(keychain, service, "paired-device-");
  for (std::uint8_t number = 1; number <= deviceCount; ++number) store.save(sample::device(number));

  const SecretSchema schema{"any", SECRET_SCHEMA_DONT_MATCH_NAME, {{"service"}, {"account"}}};
  const std::string account = "paired-device-" + sample::device().id().text();
  const auto lookUp = [&] {
    char* password = secret_password_lookup_sync(
        &schema, nullptr, nullptr, "service", service.c_str(), "account", account.c_str(), nullptr);
    if (!password) throw std::runtime_error("the yardstick found nothing");
    secret_password_free(password);
  };
  compare(state, {[&] { benchmark::DoNotOptimize(store.loadAll()); }, "One secret_password_lookup",
                  lookUp, limit});

  for (const HelperIdentity& device : store.loadAll()) store.remove(device);
}

const bool one = addRow("Load 1 paired device", [](auto& state) { loadAll(state, 1, 2.5); });
const bool ten =
    addRow("Load 10 paired devices", [](auto& state) { loadAll(state, 10, std::nullopt); });

}  // namespace
}  // namespace zavo
