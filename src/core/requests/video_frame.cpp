#include "core/requests/video_frame.h"

#include <cmath>
#include <cstdlib>
#include <set>

namespace zavo {
namespace {

using enum HelperVideoValidationError;
using namespace HelperVideoLimits;

// NAL unit types of H.265. Those below `vps` are pictures.
constexpr int idrWithLeadingPictures = 19;
constexpr int idrWithoutLeadingPictures = 20;
constexpr int vps = 32;
constexpr int pps = 34;

int nalUnitType(ByteView unit) { return unit.front() >> 1 & 63; }

bool isSide(std::int64_t pixels, std::int64_t maximum) { return pixels >= 2 && pixels <= maximum; }

bool isTime(double milliseconds) { return std::isfinite(milliseconds) && milliseconds >= 0; }

void validateParameterSets(const std::vector<Bytes>& sets) {
  if (sets.size() != 3) throwError(invalidParameterSetCount);
  std::int64_t totalBytes = 0;
  std::set<int> types;
  for (const Bytes& set : sets) {
    if (set.empty() || std::ssize(set) > maxParameterSetBytes) throwError(invalidParameterSetSize);
    totalBytes += std::ssize(set);
    if (totalBytes > maxParameterSetTotalBytes) throwError(parameterSetsTooLarge);
    const int type = nalUnitType(set);
    if (type < vps || type > pps) throwError(invalidParameterSetType);
    if (!types.insert(type).second) throwError(duplicateParameterSetType);
  }
}

void validateAccessUnit(ByteView rest) {
  if (rest.empty() || std::ssize(rest) > maxEncodedBytes) throwError(invalidEncodedByteCount);
  bool hasIDR = false;
  while (!rest.empty()) {
    if (rest.size() < 4) throwError(incompleteNALLength);
    const auto length = readBigEndian<std::uint32_t>(takeUpTo(rest, 4));
    if (length == 0) throwError(zeroLengthNAL);
    if (length > rest.size()) throwError(nalExceedsAccessUnit);
    const int type = nalUnitType(takeUpTo(rest, length));
    if (type == idrWithLeadingPictures || type == idrWithoutLeadingPictures)
      hasIDR = true;
    else if (type < vps)
      throwError(referenceDependentPicture);
  }
  if (!hasIDR) throwError(missingIDR);
}

const char* complaint(HelperVideoValidationError error) {
  switch (error) {
    case invalidSequence: return "sequence must be nonzero";
    case invalidOutputDimensions: return "output dimensions are invalid";
    case invalidSourceDimensions: return "source dimensions are invalid";
    case invalidDisplayID: return "display ID must be nonzero";
    case invalidParameterSetCount: return "must carry exactly three parameter sets";
    case invalidParameterSetSize: return "parameter set size is invalid";
    case parameterSetsTooLarge: return "parameter sets exceed their total bound";
    case invalidParameterSetType: return "parameter set types are invalid";
    case duplicateParameterSetType: return "parameter sets must be unique";
    case invalidEncodedByteCount: return "encoded byte count is invalid";
    case incompleteNALLength: return "ends inside a NAL length";
    case zeroLengthNAL: return "contains a zero-length NAL";
    case nalExceedsAccessUnit: return "NAL length exceeds the access unit";
    case referenceDependentPicture: return "contains a non-IDR picture";
    case missingIDR: return "has no IDR picture";
    case invalidEncodingMilliseconds: return "encoding duration is invalid";
    case invalidCaptureTimestamp: return "capture timestamp is invalid";
  }
  std::abort();
}

}  // namespace

std::string describe(HelperVideoValidationError error) {
  return std::string("helper video frame ") + complaint(error);
}

void HelperVideoFrame::validate() const {
  if (sequence == 0) throwError(invalidSequence);
  if (!isSide(width, maxWidth) || !isSide(height, maxHeight) || width % 2 != 0 || height % 2 != 0)
    throwError(invalidOutputDimensions);
  if (!isSide(sourceWidth, maxSourceDimension) || !isSide(sourceHeight, maxSourceDimension))
    throwError(invalidSourceDimensions);
  if (displayID == 0) throwError(invalidDisplayID);
  validateParameterSets(parameterSets);
  validateAccessUnit(bytes);
  if (!isTime(encodingMilliseconds)) throwError(invalidEncodingMilliseconds);
  if (!isTime(captureUnixMilliseconds)) throwError(invalidCaptureTimestamp);
}

HelperVideoFrame HelperVideoFrame::fromJSON(const json::Value& object) {
  auto frame = json::readFields<HelperVideoFrame>(object);
  frame.validate();
  return frame;
}

void HelperVideoFrame::toJSON(json::Writer& writer) const {
  validate();
  json::writeFields(writer, *this);
}

}  // namespace zavo
