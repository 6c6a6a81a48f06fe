#include "core/requests/file_upload.h"

#include <cstdlib>

#include "core/requests/file_transfer.h"

namespace zavo {

std::string userMessage(FileTransferFailure failure) {
  using enum FileTransferFailure;
  switch (failure) {
    case destinationNotSelected: return transferMessage("请先在 Vantile助手中选择接收文件夹");
    case destinationUnavailable:
      return transferMessage("Mac 接收文件夹不可用，请在 Vantile助手中重新选择");
    case busy: return transferMessage("Mac 正在接收另一个文件，请稍后重试");
    case invalidFile: return transferMessage("文件名或类型不支持，请选择普通文件");
    case tooLarge: return transferMessage("文件超过 128 MB，请选择较小文件");
    case invalidOffset:
    case integrityMismatch: return transferMessage("文件校验未通过，临时文件已清理，请重新发送");
    case storageFailure: return transferMessage("Mac 无法保存文件，请检查磁盘空间和文件夹权限");
    case expired: return transferMessage("传输超时，临时文件已清理，请重新发送");
    case noTransfer: return transferMessage("传输已结束，请重新选择并发送");
  }
  std::abort();
}

}  // namespace zavo
