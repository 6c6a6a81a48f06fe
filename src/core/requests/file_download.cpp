#include "core/requests/file_download.h"

#include <cstdlib>

#include "core/requests/file_transfer.h"
#include "crypto/digest.h"

namespace zavo {

std::string userMessage(FileDownloadFailure failure) {
  using enum FileDownloadFailure;
  switch (failure) {
    case unavailable: return transferMessage("Mac 已取消或结束发送，请重新选择文件");
    case busy: return transferMessage("文件正在另一会话中接收，请稍后重试");
    case invalidRequest: return transferMessage("接收校验未通过，请重新检查待接收文件");
    case expired: return transferMessage("待接收文件已过期，请在 Mac 重新选择");
    case sourceUnavailable: return transferMessage("Mac 无法读取待发送文件，请重新选择");
  }
  std::abort();
}

bool FileDownloadOffer::isValid() const {
  using namespace FileTransferLimits;
  return validName(name, maximumNameBytes) && size >= 0 && size <= maximumBytes &&
         sha256.size() == sha256ByteCount;
}

}  // namespace zavo
