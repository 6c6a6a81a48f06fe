#include "crypto/certificate.h"

#include <openssl/bn.h>
#include <openssl/bytestring.h>
#include <openssl/ec_key.h>
#include <openssl/evp.h>
#include <openssl/mem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include "crypto/boringssl.h"
#include "crypto/random.h"

namespace zavo {
namespace {

using bssl::UniquePtr;

constexpr std::size_t serialByteCount = 20;

bool setRandomSerial(X509* certificate) {
  const Bytes bytes = randomBytes(serialByteCount);
  const UniquePtr<BIGNUM> serial(BN_bin2bn(bytes.data(), bytes.size(), nullptr));
  return serial && BN_to_ASN1_INTEGER(serial.get(), X509_get_serialNumber(certificate));
}

bool setSubjectAndIssuer(X509* certificate, std::string_view commonName) {
  X509_NAME* name = X509_get_subject_name(certificate);
  return X509_NAME_add_entry_by_NID(name, NID_commonName, V_ASN1_UTF8STRING,
                                    asBytes(commonName).data(), static_cast<int>(commonName.size()),
                                    -1, 0) &&
         X509_set_issuer_name(certificate, name);
}

bool setValidity(X509* certificate, Certificate::Validity validity) {
  return ASN1_TIME_set(X509_getm_notBefore(certificate),
                       validity.notBefore.time_since_epoch().count()) &&
         ASN1_TIME_set(X509_getm_notAfter(certificate),
                       validity.notAfter.time_since_epoch().count());
}

bool addExtension(X509* certificate, int type, const char* value) {
  const UniquePtr<X509_EXTENSION> extension(X509V3_EXT_nconf_nid(nullptr, nullptr, type, value));
  return extension && X509_add_ext(certificate, extension.get(), -1);
}

std::chrono::sys_seconds toTimePoint(const ASN1_TIME* time) {
  const UniquePtr<ASN1_TIME> epoch(ASN1_TIME_set(nullptr, 0));
  int days = 0;
  int seconds = 0;
  require(epoch && ASN1_TIME_diff(&days, &seconds, epoch.get(), time), "read a certificate's date");
  return std::chrono::sys_days(std::chrono::days(days)) + std::chrono::seconds(seconds);
}

}  // namespace

P256PrivateKey::P256PrivateKey(EVP_PKEY* adopted) : key_(adopted, EVP_PKEY_free) {}

P256PrivateKey P256PrivateKey::generate() {
  P256PrivateKey key(EVP_PKEY_new());
  const UniquePtr<EC_KEY> pair(EC_KEY_new_by_curve_name(NID_X9_62_prime256v1));
  require(key.native() && pair && EC_KEY_generate_key(pair.get()) &&
              EVP_PKEY_set1_EC_KEY(key.native(), pair.get()),
          "generate a P-256 key");
  return key;
}

P256PrivateKey P256PrivateKey::fromDER(ByteView der) {
  CBS input;
  CBS_init(&input, der.data(), der.size());
  P256PrivateKey key(EVP_parse_private_key(&input));
  const EC_KEY* pair = key.native() ? EVP_PKEY_get0_EC_KEY(key.native()) : nullptr;
  require(pair && CBS_len(&input) == 0 &&
              EC_GROUP_get_curve_name(EC_KEY_get0_group(pair)) == NID_X9_62_prime256v1,
          "read a P-256 key");
  return key;
}

Bytes P256PrivateKey::der() const {
  bssl::ScopedCBB output;
  require(CBB_init(output.get(), 0) && EVP_marshal_private_key(output.get(), native()),
          "write a P-256 key");
  return toBytes(ByteView(CBB_data(output.get()), CBB_len(output.get())));
}

Certificate::Certificate(X509* adopted) : certificate_(adopted, X509_free) {}

Certificate Certificate::selfSigned(std::string_view commonName, Validity validity,
                                    const P256PrivateKey& key) {
  Certificate certificate(X509_new());
  X509* x509 = certificate.native();
  require(x509 && X509_set_version(x509, X509_VERSION_3) && setRandomSerial(x509) &&
              setSubjectAndIssuer(x509, commonName) && setValidity(x509, validity) &&
              X509_set_pubkey(x509, key.native()) &&
              addExtension(x509, NID_basic_constraints, "CA:FALSE") &&
              addExtension(x509, NID_key_usage, "digitalSignature") &&
              X509_sign(x509, key.native(), EVP_sha256()),
          "build a certificate");
  return certificate;
}

Certificate Certificate::fromDER(ByteView der) {
  const std::uint8_t* next = der.data();
  Certificate certificate(d2i_X509(nullptr, &next, std::ssize(der)));
  require(certificate.native() && next == der.data() + der.size(), "read a certificate");
  return certificate;
}

Bytes Certificate::der() const {
  std::uint8_t* output = nullptr;
  const int length = i2d_X509(native(), &output);
  const UniquePtr<std::uint8_t> owner(output);
  require(length > 0, "write a certificate");
  return Bytes(output, output + length);
}

Certificate::Validity Certificate::validity() const {
  return {toTimePoint(X509_get0_notBefore(native())), toTimePoint(X509_get0_notAfter(native()))};
}

bool Certificate::belongsTo(const P256PrivateKey& key) const {
  return succeeded(X509_check_private_key(native(), key.native()) == 1);
}

bool Certificate::isSelfSigned() const {
  const UniquePtr<EVP_PKEY> key(X509_get_pubkey(native()));
  return succeeded(
      key && X509_NAME_cmp(X509_get_issuer_name(native()), X509_get_subject_name(native())) == 0 &&
      X509_verify(native(), key.get()) == 1);
}

}  // namespace zavo
