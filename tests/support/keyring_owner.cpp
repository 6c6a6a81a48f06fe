#include "support/keyring_owner.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "support/system.h"

namespace zavo {
namespace {

constexpr const char* service = "org.freedesktop.secrets";
const std::string askService = "dbus-send --session --print-reply --dest=org.freedesktop.secrets ";

// The password that the desktop made up for its keyring when it started.
std::string desktopPassword() {
  std::ifstream file(std::string(std::getenv("XDG_RUNTIME_DIR")) + "/keyring-password");
  return {std::istreambuf_iterator<char>(file), {}};
}

}  // namespace

bool keyringIsUnlocked() {
  return shell(askService +
               "/org/freedesktop/secrets/aliases/default org.freedesktop.DBus.Properties.Get "
               "string:org.freedesktop.Secret.Collection string:Locked 2>&1; true")
             .find("boolean false") != std::string::npos;
}

void lockKeyring() {
  shell(askService +
        "/org/freedesktop/secrets org.freedesktop.Secret.Service.Lock "
        "array:objpath:/org/freedesktop/secrets/aliases/default");
  ASSERT_FALSE(keyringIsUnlocked());
}

void unlockKeyringElsewhere() {
  g_autoptr(GError) error = nullptr;
  g_autofree char* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  ASSERT_TRUE(address) << error->message;
  g_autoptr(GDBusConnection) bus = g_dbus_connection_new_for_address_sync(
      address,
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &error);
  ASSERT_TRUE(bus) << error->message;
  g_autoptr(GVariant) opened = g_dbus_connection_call_sync(
      bus, service, "/org/freedesktop/secrets", "org.freedesktop.Secret.Service", "OpenSession",
      g_variant_new("(sv)", "plain", g_variant_new_string("")), G_VARIANT_TYPE("(vo)"),
      G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
  ASSERT_TRUE(opened) << error->message;
  const char* session = nullptr;
  g_variant_get_child(opened, 1, "&o", &session);
  const std::string password = desktopPassword();
  GVariant* master = g_variant_new(
      "(o@ay@ays)", session, g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, "", 0, 1),
      g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, password.data(), password.size(), 1),
      "text/plain");
  g_autoptr(GVariant) unlocked = g_dbus_connection_call_sync(
      bus, service, "/org/freedesktop/secrets",
      "org.gnome.keyring.InternalUnsupportedGuiltRiddenInterface", "UnlockWithMasterPassword",
      g_variant_new("(o@(oayays))", "/org/freedesktop/secrets/collection/login", master), nullptr,
      G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
  ASSERT_TRUE(unlocked) << error->message;
  ASSERT_TRUE(keyringIsUnlocked());
}

KeyringPrompter::KeyringPrompter()
    : prompter_(ChildProcess::start({.program = "/usr/libexec/gcr-prompter"})) {
  EXPECT_TRUE(eventually([] { return busNameHasOwner("org.gnome.keyring.SystemPrompter"); }));
}

bool KeyringPrompter::showsPrompt() {
  return shell("xwininfo -root -tree").find("\"Unlock Login Keyring\"") != std::string::npos;
}

std::size_t KeyringPrompter::promptsOfTheService() {
  const std::string nodes = shell(
      "gdbus introspect --session --dest org.freedesktop.secrets --object-path "
      "/org/freedesktop/secrets/prompt --only-properties 2>&1; true");
  // Each prompt is a node below the one asked about, and listed indented.
  std::size_t count = 0;
  for (auto at = nodes.find("\n  node "); at != std::string::npos;
       at = nodes.find("\n  node ", at + 1))
    ++count;
  return count;
}

}  // namespace zavo
