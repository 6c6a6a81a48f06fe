// What the three layers of JSON and base64 around a file chunk add to its cryptography.
#include "comparison.h"
#include "core/control/envelope_codec.h"
#include "core/requests/file_transfer.h"
#include "core/requests/file_upload.h"
#include "core/wire/pairing_verifier.h"
#include "crypto/random.h"
#include "support/samples.h"

namespace zavo {
namespace {

using benchmark::DoNotOptimize;

struct Upload {
  FileTransferRequest request{.operation = FileTransferOperation::chunk,
                              .transferID = randomUuid(),
                              .offset = 0,
                              .bytes = randomBytes(FileTransferLimits::chunkBytes)};
  SignedHelperMessage message =
      sample::message(1, HelperMessageType::fileRequest, json::encode(request));
  Bytes signedBytes = message.canonicalBytes();
};

const bool reading = addRow("Read and verify a 128 KiB upload chunk", [](benchmark::State& state) {
  const Upload upload;
  const Bytes frame = sample::frameOf({upload.message});
  const PairingChallenge session = sample::challenge();
  HelperControlEnvelopeDecoder decoder;

  const auto read = [&] {
    const auto envelopes = decoder.append(frame);
    const auto& message = std::get<SignedHelperMessage>(envelopes.at(0).value);
    PairingVerifier(session, PairingRole::helper).verify(message, sample::now);
    DoNotOptimize(json::decode<FileTransferRequest>(message.payload));
  };
  const auto verifyAndHash = [&] {
    DoNotOptimize(isValidEd25519Signature(upload.message.signature, upload.signedBytes,
                                          upload.message.senderPublicKey));
    DoNotOptimize(sha256(*upload.request.bytes));
  };
  compare(state, {read, "Ed25519 verification and SHA-256", verifyAndHash, 3});
});

const bool writing = addRow("Sign and write a 128 KiB upload chunk", [](benchmark::State& state) {
  const Upload upload;
  const Ed25519PrivateKey key = sample::deviceKey();

  const auto write = [&] {
    auto message = HelperMessageSigner::sign({.nonce = upload.message.nonce,
                                              .messageType = HelperMessageType::fileRequest,
                                              .payload = json::encode(upload.request)},
                                             key);
    DoNotOptimize(HelperControlEnvelopeCodec::encodeFrame({std::move(message)}));
  };
  const auto sign = [&] { DoNotOptimize(key.sign(upload.signedBytes)); };
  compare(state, {write, "Ed25519 signature", sign, 3});
});

}  // namespace
}  // namespace zavo
