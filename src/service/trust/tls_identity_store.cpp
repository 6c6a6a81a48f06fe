#include "service/trust/tls_identity_store.h"

#include "base/error.h"
#include "core/wire/json.h"
#include "crypto/digest.h"

namespace zavo {
namespace {

using enum HelperControlTLSIdentityError;

constexpr std::string_view commonName = "Tessavar LAN control TLS";
// For a device whose clock is a little behind.
constexpr Seconds backdating = 60s;
constexpr std::size_t maximumRecordByteCount = 32'768;

struct Record {
  Bytes certificateDER;
  Date notValidBefore;
  Date notValidAfter;
  Bytes privateKeyDER;

  static constexpr auto jsonFields() {
    using Self = Record;
    return std::tuple{
        json::Field{"certificateDER", &Self::certificateDER},
        json::Field{"notValidBefore", &Self::notValidBefore},
        json::Field{"notValidAfter", &Self::notValidAfter},
        json::Field{"privateKeyDER", &Self::privateKeyDER},
    };
  }
};

HelperControlTLSIdentity identityOf(const Record& record) {
  return {.certificateDER = record.certificateDER,
          .certificateSHA256 = sha256(record.certificateDER),
          .notValidBefore = record.notValidBefore,
          .notValidAfter = record.notValidAfter,
          .privateKeyDER = record.privateKeyDER};
}

Bytes encode(const HelperControlTLSIdentity& identity) {
  return json::encode(Record{identity.certificateDER, identity.notValidBefore,
                             identity.notValidAfter, identity.privateKeyDER});
}

// Checks everything but whether the identity is in date.
HelperControlTLSIdentity decode(ByteView stored) {
  if (stored.size() > maximumRecordByteCount) throwError(corruptRecord);
  return mapForeignErrors(corruptRecord, [&] {
    const auto record = json::decode<Record>(stored);
    const auto key = P256PrivateKey::fromDER(record.privateKeyDER);
    const auto certificate = Certificate::fromDER(record.certificateDER);
    const auto [notBefore, notAfter] = certificate.validity();
    if (notBefore != record.notValidBefore || notAfter != record.notValidAfter ||
        notAfter <= notBefore)
      throwError(corruptRecord);
    if (!certificate.belongsTo(key) || !certificate.isSelfSigned()) throwError(identityMismatch);
    return identityOf(record);
  });
}

}  // namespace

HelperControlTLSIdentity HelperControlTLSIdentityStore::generate(
    Date now, const std::optional<P256PrivateKey>& existingKey) {
  const Certificate::Validity validity{
      .notBefore = std::chrono::floor<std::chrono::seconds>(dateAfter(now, -backdating)),
      .notAfter = std::chrono::floor<std::chrono::seconds>(
          dateAfter(now, HelperControlTLSIdentity::certificateValidity)),
  };
  return mapErrors(generationFailed, [&] {
    const P256PrivateKey key = existingKey ? *existingKey : P256PrivateKey::generate();
    const auto certificate = Certificate::selfSigned(commonName, validity, key);
    return identityOf({certificate.der(), validity.notBefore, validity.notAfter, key.der()});
  });
}

HelperControlTLSIdentity HelperControlTLSIdentityStore::loadOrCreate(Date now) const {
  if (const auto existing = loadExisting(now)) return *existing;
  auto identity = generate(now);
  mapErrors(storageUnavailable, [&] { storage_.save(encode(identity)); });
  return identity;
}

std::optional<HelperControlTLSIdentity> HelperControlTLSIdentityStore::loadExisting(
    Date now) const {
  const auto stored = loadRecord();
  if (!stored) return std::nullopt;
  auto identity = decode(*stored);
  if (now < identity.notValidBefore) throwError(identityNotYetValid);
  if (now >= identity.notValidAfter) throwError(identityExpired);
  return identity;
}

Bytes HelperControlTLSIdentityStore::expiredCertificateFingerprint(Date now) const {
  const auto stored = loadRecord();
  if (!stored) throwError(renewalNotRequired);
  const auto identity = decode(*stored);
  if (now < identity.notValidAfter) throwError(renewalNotRequired);
  return identity.certificateSHA256;
}

HelperControlTLSIdentity HelperControlTLSIdentityStore::renewExpiredCertificate(
    const Bytes& expectedFingerprint, Date now) const {
  const auto stored = loadRecord();
  if (!stored) throwError(identityChanged);
  const auto expired = decode(*stored);
  if (expired.certificateSHA256 != expectedFingerprint) throwError(identityChanged);
  if (now < expired.notValidAfter) throwError(renewalNotRequired);

  auto renewed = generate(now, P256PrivateKey::fromDER(expired.privateKeyDER));
  mapForeignErrors(storageUnavailable, [&] { storage_.replace(encode(renewed), *stored); });
  return renewed;
}

std::optional<Bytes> HelperControlTLSIdentityStore::loadRecord() const {
  return mapErrors(storageUnavailable, [&] { return storage_.load(); });
}

}  // namespace zavo
