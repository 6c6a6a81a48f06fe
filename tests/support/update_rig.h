// What an updater test needs around it: installed programs of version 0.1.0 in a folder of their
// own, a throw-away signing key, and a loopback HTTPS server that publishes a signed feed and an
// archive for it.
#pragma once

#include <filesystem>
#include <string>

#include "crypto/ed25519.h"
#include "platform/linux/feed_software_updater.h"
#include "support/https_server.h"
#include "support/temporary_folder.h"

namespace zavo {

class UpdateRig {
 public:
  static constexpr const char* program = "ZavoMacHelper";

  UpdateRig();

  // A tar of a folder with one program, named `name`, that prints `version`.
  std::string archiveOf(const std::string& version, const std::string& name = program);
  // Serves a feed for the archive, signed by `signer` or by the rig's own key, and the archive.
  void publish(const std::string& version, const std::string& archive,
               const Ed25519PrivateKey* signer = nullptr);

  // An updater of this installation, fetching from the rig's server.
  FeedSoftwareUpdater::Configuration configuration() const;

  // What the installed program's file holds.
  std::string installedProgram() const;
  // Things in the folder that holds the programs' folder, which itself is one of them.
  std::size_t besideInstalled() const;

  TemporaryFolder temporary;
  const std::filesystem::path installed = temporary / "apps/zavo";
  const Ed25519PrivateKey key = Ed25519PrivateKey::generate();
  HttpsServer server;

 private:
  static void writeProgram(const std::filesystem::path& file, const std::string& version);
};

}  // namespace zavo
