// The payloads of `fileDownloadRequest` and `fileDownloadResponse`: one file that the helper offers
// and a device pulls. Plain records; the outbox applies the rules.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/wire/json.h"

namespace zavo {

enum class FileDownloadOperation { inspect, begin, chunk, complete, cancel, reject };

enum class FileDownloadFailure { unavailable, busy, invalidRequest, expired, sourceUnavailable };

// Worded for the person who receives the file.
std::string userMessage(FileDownloadFailure failure);

struct FileDownloadOffer {
  Uuid id;
  std::string name;
  std::int64_t size = 0;
  Bytes sha256;

  bool isValid() const;

  bool operator==(const FileDownloadOffer&) const = default;

  static constexpr auto jsonFields() {
    using Self = FileDownloadOffer;
    return std::tuple{
        json::Field{"id", &Self::id, LetterCase::upper},
        json::Field{"name", &Self::name},
        json::Field{"size", &Self::size},
        json::Field{"sha256", &Self::sha256},
    };
  }
};

struct FileDownloadRequest {
  FileDownloadOperation operation{};
  std::optional<Uuid> offerID;
  std::optional<std::int64_t> offset;
  std::optional<Bytes> sha256;

  bool operator==(const FileDownloadRequest&) const = default;

  static constexpr auto jsonFields() {
    using Self = FileDownloadRequest;
    return std::tuple{
        json::Field{"operation", &Self::operation},
        json::Field{"offerID", &Self::offerID, LetterCase::upper},
        json::Field{"offset", &Self::offset},
        json::Field{"sha256", &Self::sha256},
    };
  }
};

struct FileDownloadResponse {
  std::optional<FileDownloadOffer> offer;
  std::optional<std::int64_t> offset;
  std::optional<Bytes> bytes;
  bool completed = false;
  std::optional<FileDownloadFailure> failure;

  bool operator==(const FileDownloadResponse&) const = default;

  static constexpr auto jsonFields() {
    using Self = FileDownloadResponse;
    return std::tuple{
        json::Field{"offer", &Self::offer},     json::Field{"offset", &Self::offset},
        json::Field{"bytes", &Self::bytes},     json::Field{"completed", &Self::completed},
        json::Field{"failure", &Self::failure},
    };
  }
};

}  // namespace zavo
