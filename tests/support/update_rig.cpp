#include "support/update_rig.h"

#include <fstream>

#include "core/wire/wire_formats.h"
#include "crypto/digest.h"
#include "support/system.h"

namespace zavo {

UpdateRig::UpdateRig() {
  std::filesystem::create_directories(installed);
  writeProgram(installed / program, "0.1.0");
  publish("0.2.0", archiveOf("0.2.0"));
}

void UpdateRig::writeProgram(const std::filesystem::path& file, const std::string& version) {
  std::ofstream(file) << "#!/bin/sh\necho " << version << "\n";
  std::filesystem::permissions(file, std::filesystem::perms::owner_all);
}

std::string UpdateRig::archiveOf(const std::string& version, const std::string& name) {
  const std::filesystem::path build = temporary / ("build-" + version + "-" + name);
  std::filesystem::create_directories(build);
  writeProgram(build / name, version);
  shell("tar -cf '" + build.string() + ".tar' -C '" + build.string() + "' .");
  std::ifstream file(build.string() + ".tar", std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), {});
}

void UpdateRig::publish(const std::string& version, const std::string& archive,
                        const Ed25519PrivateKey* signer) {
  const Bytes digest = sha256(asBytes(archive));
  const Bytes signature = (signer ? *signer : key)
                              .sign(UpdateFeedItem::signedBytes(*UpdateVersion::parse(version),
                                                                digest, archive.size()));
  server.serve("/feed.json", {.body = R"({"archive":")" + server.url("/zavo.tar") +
                                      R"(","length":)" + std::to_string(archive.size()) +
                                      R"(,"sha256":")" + HelperWireFormats::base64(digest) +
                                      R"(","signature":")" + HelperWireFormats::base64(signature) +
                                      R"(","version":")" + version + "\"}"});
  server.serve("/zavo.tar", {.body = archive});
}

FeedSoftwareUpdater::Configuration UpdateRig::configuration() const {
  return {.feedURL = server.url("/feed.json"),
          .publicKey = HelperWireFormats::base64(key.publicKey()),
          .currentVersion = "0.1.0",
          .installedFolder = installed,
          .executable = program,
          .transfer = {.extraAuthority = server.authority(), .userAgent = "ZavoMacHelper/0.1.0"}};
}

std::string UpdateRig::installedProgram() const {
  std::ifstream file(installed / program);
  return std::string(std::istreambuf_iterator<char>(file), {});
}

std::size_t UpdateRig::besideInstalled() const {
  return static_cast<std::size_t>(
      std::distance(std::filesystem::directory_iterator(installed.parent_path()), {}));
}

}  // namespace zavo
