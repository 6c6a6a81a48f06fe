#include "core/requests/canvas.h"
#include "core/requests/display.h"
#include "core/requests/file_download.h"
#include "core/requests/file_transfer.h"
#include "core/requests/file_upload.h"
#include "core/requests/health_report.h"
#include "core/requests/text_injection.h"
#include "support/errors.h"
#include "support/form.h"

namespace zavo {
namespace {

using namespace std::string_literals;

const Uuid id = sample::uuid(0xab);

TEST(TextInjection, KeepsAnyTextOfOneTo65536Bytes) {
  expectForm(TextInjectionRequest(id, " 中\t😀\n"),
             R"({"requestID":"abababab-abab-abab-abab-abababababab","text":" 中\t😀\n"})");
  EXPECT_NO_THROW(TextInjectionRequest(id, std::string(65'532, 'a') + "😀"));
  EXPECT_ERROR(TextInjectionRequest(id, std::string(65'533, 'a') + "😀"),
               HelperProtocolError::TextTooLong{65'537, 65'536});
  EXPECT_ERROR(TextInjectionRequest(id, "\xff"), HelperProtocolError::malformedWireData);
  EXPECT_ERROR(
      fromJSONText<TextInjectionRequest>(R"({"requestID":)" + jsonText(id) + R"(,"text":""})"),
      HelperProtocolError::emptyText);
  EXPECT_ERROR(fromJSONText<TextInjectionRequest>(R"({"requestID":"x"})"),
               HelperProtocolError::malformedWireData);
}

TEST(HealthReport, ListsCapabilitiesOnceAndByName) {
  using enum HelperCapability;
  const HelperHealthReport report{sample::helper(),
                                  1,
                                  "1.0 (2)",
                                  {textInjection, fileTransfer, textInjection, deviceDiscovery},
                                  HelperAccessibilityPermission::denied,
                                  2,
                                  3,
                                  4,
                                  5,
                                  6,
                                  7,
                                  8,
                                  "100.64.0.1",
                                  Date(1'234ms)};
  const std::string text =
      R"({"accessibilityPermission":"denied","canvasControlVersion":8,)"
      R"("capabilities":["deviceDiscovery","fileTransfer","textInjection"],)"
      R"("displayControlVersion":7,"fileDownloadVersion":2,"helperIdentity":)" +
      jsonText(sample::helper()) +
      R"-(,"protocolVersion":1,"reportedAt":1234,"serviceVersion":"1.0 (2)",)-"
      R"("tailscaleAddress":"100.64.0.1","videoDiagnosticsVersion":6,"videoProfilesVersion":4,)"
      R"("videoStreamVersion":5,"videoVersion":3})";
  expectForm(report, text);
  EXPECT_EQ(fromJSONText<HelperHealthReport>(replaced(text, "[", R"(["textInjection",)")), report);
  EXPECT_THROW(fromJSONText<HelperHealthReport>(replaced(text, "[", R"(["teleport",)")),
               json::DecodingError);
}

TEST(HealthReport, SupportsAFeatureOnlyInVersionOne) {
  HelperHealthReport report{
      .helperIdentity = sample::helper(), .videoStreamVersion = 1, .displayControlVersion = 1};
  EXPECT_TRUE(report.supportsAuthenticatedVideoStream() && report.supportsDisplayControl());
  EXPECT_FALSE(report.supportsVideoDiagnostics() || report.supportsCanvasControl());
  report.videoDiagnosticsVersion = report.canvasControlVersion = 1;
  EXPECT_TRUE(report.supportsVideoDiagnostics() && report.supportsCanvasControl());
  report.videoStreamVersion = 2;
  EXPECT_FALSE(report.supportsAuthenticatedVideoStream() || report.supportsVideoDiagnostics());
}

TEST(FileName, RefusesWhatCouldHideAFileOrLeaveTheFolder) {
  for (const std::string& name : {""s, "."s, ".."s, ".profile"s, "a/b"s, "a\\b"s, "a:b"s, "a\0b"s,
                                  "a\tb"s, "a\x7f"s, "a\u0085"s, "a\u200Bb"s, "a\u202Eb\u202C"s,
                                  "\uFEFFa"s, "a\xff"s, "a\xc0\xaf"s, std::string(198, 'a') + "中"})
    EXPECT_FALSE(FileTransferLimits::validName(name, 200)) << name;
  for (const std::string& name :
       {"a."s, " a "s, "a..b"s, "报告 😀.pdf"s, std::string(197, 'a') + "中"})
    EXPECT_TRUE(FileTransferLimits::validName(name, 200)) << name;
}

TEST(FileUpload, HasThisFormWithUpperCaseIDs) {
  expectForm(
      FileTransferRequest{FileTransferOperation::chunk, id, "a", 9, 3, Bytes{0xff}, Bytes{1}},
      R"({"bytes":"\/w==","name":"a","offset":3,"operation":"chunk","sha256":"AQ==","size":9,)"
      R"("transferID":"ABABABAB-ABAB-ABAB-ABAB-ABABABABABAB"})");
  expectForm(FileTransferRequest{FileTransferOperation::cancel, id},
             R"({"operation":"cancel","transferID":"ABABABAB-ABAB-ABAB-ABAB-ABABABABABAB"})");
  expectForm(FileTransferResponse{id, 9, "a", "b", Bytes{1}, FileTransferFailure::busy},
             R"({"destinationName":"b","failure":"busy","receivedBytes":9,"savedName":"a",)"
             R"("sha256":"AQ==","transferID":"ABABABAB-ABAB-ABAB-ABAB-ABABABABABAB"})");
  EXPECT_EQ(userMessage(FileTransferFailure::tooLarge), "文件超过 128 MB，请选择较小文件");
}

TEST(FileDownload, HasThisFormWithUpperCaseIDs) {
  expectForm(FileDownloadRequest{}, R"({"operation":"inspect"})");
  expectForm(
      FileDownloadRequest{FileDownloadOperation::complete, id, 3, Bytes{1}},
      R"({"offerID":"ABABABAB-ABAB-ABAB-ABAB-ABABABABABAB","offset":3,"operation":"complete",)"
      R"("sha256":"AQ=="})");
  expectForm(FileDownloadResponse{FileDownloadOffer{id, "a", 9, {1}}, 3, Bytes{2}, true,
                                  FileDownloadFailure::busy},
             R"({"bytes":"Ag==","completed":true,"failure":"busy","offer":{)"
             R"("id":"ABABABAB-ABAB-ABAB-ABAB-ABABABABABAB","name":"a","sha256":"AQ==","size":9},)"
             R"("offset":3})");
}

TEST(FileDownload, OffersOnlyWhatADeviceMaySave) {
  for (std::int64_t size : {0, 134'217'728})
    EXPECT_TRUE((FileDownloadOffer{id, "a", size, Bytes(32)}.isValid()));
  for (const FileDownloadOffer& offer : {FileDownloadOffer{id, "a", 134'217'729, Bytes(32)},
                                         {id, "a", -1, Bytes(32)},
                                         {id, ".a", 0, Bytes(32)},
                                         {id, "a", 0, Bytes(31)}})
    EXPECT_FALSE(offer.isValid()) << jsonText(offer);
}

TEST(Canvas, HasThisForm) {
  expectForm(HelperCanvasRequest{}, R"({"operation":"status","version":1})");
  expectForm(
      HelperCanvasRequest{2, HelperCanvasRequest::Operation::configure, "g", {{-1, 0, false}}},
      R"({"generation":"g","operation":"configure",)"
      R"("size":{"height":0,"hiDPI":false,"width":-1},"version":2})");
  expectForm(
      HelperCanvasResponse{HelperCanvasStatus::stale,
                           {{"d", 7, "g", {800, 600, true}, 1600, 1200}}},
      R"({"state":{"displayID":"d","generation":"g","pixelHeight":1200,"pixelWidth":1600,)"
      R"("size":{"height":600,"hiDPI":true,"width":800},"vncDisplayID":7},"status":"stale"})");
}

TEST(Canvas, SizesAreEvenBoundedAndNotTooSlender) {
  for (HelperCanvasSize size :
       {HelperCanvasSize{320, 320}, {2560, 2560}, {2048, 1152, true}, {320, 800}, {960, 320}})
    EXPECT_TRUE(size.isValid()) << jsonText(size);
  for (HelperCanvasSize size : {HelperCanvasSize{318, 320},
                                {321, 320},
                                {320, 321},
                                {2562, 2560},
                                {2050, 1152, true},
                                {1152, 2050, true},
                                {320, 802},
                                {962, 320},
                                {0, 0},
                                {320, -320},
                                {INT64_MAX - 1, 320, true}})
    EXPECT_FALSE(size.isValid()) << jsonText(size);
}

TEST(Display, HasThisForm) {
  const HelperDisplayMode mode{5, 1512, 982, 3024, 1964, 59.94005994005994};
  const std::string modeText = R"({"height":982,"id":5,"pixelHeight":1964,"pixelWidth":3024,)"
                               R"("refreshRate":59.94005994005994,"width":1512})";
  expectForm(HelperDisplayRequest{1, HelperDisplayRequest::Operation::apply, "g", "d", mode},
             R"({"displayID":"d","generation":"g","mode":)" + modeText +
                 R"(,"operation":"apply","version":1})");
  expectForm(HelperDisplayResponse{HelperDisplayStatus::listed,
                                   {{"g", {{"d", "n", 7, true, mode, {mode}}}}}},
             R"({"catalog":{"displays":[{"currentMode":)" + modeText +
                 R"(,"id":"d","isMain":true,"modes":[)" + modeText +
                 R"(],"name":"n","vncDisplayID":7}],"generation":"g"},"status":"listed"})");
  EXPECT_TRUE(mode.isHiDPI());
  EXPECT_FALSE((HelperDisplayMode{1, 1920, 1080, 1920, 1080, 60}.isHiDPI()));
}

}  // namespace
}  // namespace zavo
