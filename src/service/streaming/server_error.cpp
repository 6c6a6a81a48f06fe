#include "service/streaming/server_error.h"

#include "platform/screen_capture.h"
#include "video/continuous_video_capture.h"

namespace zavo {

std::string_view streamEndReason(std::exception_ptr error) {
  try {
    std::rethrow_exception(std::move(error));
  } catch (const Cancelled&) {
    return "cancelled";
  } catch (const Error<VideoStreamServerError>& failure) {
    switch (failure.code()) {
      case VideoStreamServerError::invalidAddress:
      case VideoStreamServerError::socketFailure: return "socket";
      case VideoStreamServerError::closed: return "closed";
      case VideoStreamServerError::unauthorized: return "unauthorized";
      case VideoStreamServerError::geometryMismatch:
      case VideoStreamServerError::geometryChanged: return "geometry";
    }
  } catch (const Error<ContinuousVideoCapture::CaptureFailure>&) {
    return "capture";
  } catch (...) {
  }
  return "other";
}

}  // namespace zavo
