// The payloads of `fileRequest` and `fileResponse`: one file on its way from a device to the
// helper. Plain records; the receiver applies the rules.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/wire/json.h"

namespace zavo {

enum class FileTransferOperation { begin, chunk, commit, cancel };

enum class FileTransferFailure {
  destinationNotSelected,
  destinationUnavailable,
  busy,
  invalidFile,
  tooLarge,
  invalidOffset,
  integrityMismatch,
  storageFailure,
  expired,
  noTransfer,
};

std::string userMessage(FileTransferFailure failure);

struct FileTransferRequest {
  FileTransferOperation operation{};
  Uuid transferID;
  std::optional<std::string> name;
  std::optional<std::int64_t> size;
  std::optional<std::int64_t> offset;
  std::optional<Bytes> bytes;
  std::optional<Bytes> sha256;

  bool operator==(const FileTransferRequest&) const = default;

  static constexpr auto jsonFields() {
    using Self = FileTransferRequest;
    return std::tuple{
        json::Field{"operation", &Self::operation},
        json::Field{"transferID", &Self::transferID, LetterCase::upper},
        json::Field{"name", &Self::name},
        json::Field{"size", &Self::size},
        json::Field{"offset", &Self::offset},
        json::Field{"bytes", &Self::bytes},
        json::Field{"sha256", &Self::sha256},
    };
  }
};

struct FileTransferResponse {
  Uuid transferID;
  std::int64_t receivedBytes = 0;
  std::optional<std::string> savedName;
  std::optional<std::string> destinationName;
  std::optional<Bytes> sha256;
  std::optional<FileTransferFailure> failure;

  bool operator==(const FileTransferResponse&) const = default;

  static constexpr auto jsonFields() {
    using Self = FileTransferResponse;
    return std::tuple{
        json::Field{"transferID", &Self::transferID, LetterCase::upper},
        json::Field{"receivedBytes", &Self::receivedBytes},
        json::Field{"savedName", &Self::savedName},
        json::Field{"destinationName", &Self::destinationName},
        json::Field{"sha256", &Self::sha256},
        json::Field{"failure", &Self::failure},
    };
  }
};

}  // namespace zavo
