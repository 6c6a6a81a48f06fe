// Wire names come from the names in the code, so a renamed case would silently break every peer.
#include "core/wire/vocabulary.h"

#include "core/control/envelope.h"
#include "core/requests/canvas.h"
#include "core/requests/display.h"
#include "core/requests/file_download.h"
#include "core/requests/file_upload.h"
#include "core/requests/health_report.h"
#include "core/requests/poll_video.h"
#include "support/errors.h"

namespace zavo {
namespace {

template <class Enum>
std::string names() {
  std::string all;
  for (Enum value : allCases<Enum>()) all.append(all.empty() ? "" : " ").append(rawValue(value));
  return all;
}

TEST(Vocabulary, KeepsItsWireNames) {
  EXPECT_EQ(names<HelperMessageType>(),
            "pairingChallenge pairingConfirm textInjection permissionStatus healthRequest "
            "healthResponse fileRequest fileResponse fileDownloadRequest fileDownloadResponse "
            "videoRequest videoResponse videoStreamRequest videoStreamOffer videoStreamChallenge "
            "videoStreamProof displayRequest displayResponse canvasRequest canvasResponse "
            "pairingReceiptRequest pairingReceiptResponse ack error");
  EXPECT_EQ(names<HelperServiceFailure>(),
            "pairingRequired pairingClosed pairingDenied permissionDenied injectionFailed "
            "invalidRequest storageUnavailable videoBusy");
  EXPECT_EQ(names<HelperTransportEnvelope::Kind>(),
            "sessionHello failure pairingHello pairingChallenge pairingConfirmation signedMessage "
            "invitationHello invitationChallenge");
  EXPECT_EQ(names<HelperCapability>(),
            "textInjection fileTransfer remoteWakeRelay deviceDiscovery");
  EXPECT_EQ(names<HelperAccessibilityPermission>(), "granted denied unknown");
  EXPECT_EQ(names<FileTransferOperation>(), "begin chunk commit cancel");
  EXPECT_EQ(names<FileTransferFailure>(),
            "destinationNotSelected destinationUnavailable busy invalidFile tooLarge invalidOffset "
            "integrityMismatch storageFailure expired noTransfer");
  EXPECT_EQ(names<FileDownloadOperation>(), "inspect begin chunk complete cancel reject");
  EXPECT_EQ(names<FileDownloadFailure>(),
            "unavailable busy invalidRequest expired sourceUnavailable");
  EXPECT_EQ(names<HelperCanvasRequest::Operation>(), "status configure close");
  EXPECT_EQ(names<HelperCanvasStatus>(), "ready closed stale busy unavailable failed");
  EXPECT_EQ(names<HelperDisplayRequest::Operation>(), "list apply");
  EXPECT_EQ(names<HelperDisplayStatus>(), "listed applied stale unavailable failed");
  EXPECT_EQ(names<HelperVideoAction>(), "frame stop");
  EXPECT_EQ(names<HelperVideoProfile>(), "standard enhanced");
  EXPECT_EQ(names<HelperVideoStatus>(),
            "frame starting unchanged permissionRequired hardwareUnavailable unavailable stopped "
            "invalidRequest");
}

TEST(Vocabulary, IsReadByExactNameOnly) {
  EXPECT_EQ(fromRawValue<HelperMessageType>("ack"), HelperMessageType::ack);
  for (const char* name : {"Ack", "ack ", "ac", ""})
    EXPECT_FALSE(fromRawValue<HelperMessageType>(name)) << name;
}

TEST(ProtocolError, ReadsInALogAsItsCaseWithLabelledValues) {
  EXPECT_EQ(describe(HelperProtocolError{HelperProtocolError::InvalidPublicKeyLength{32, 31}}),
            "invalidPublicKeyLength(expected: 32, actual: 31)");
  EXPECT_EQ(describe(HelperProtocolError{HelperProtocolError::senderMismatch}), "senderMismatch");
}

}  // namespace
}  // namespace zavo
