// A binding as the payload of signed messages, and the test by which a device that missed the
// acknowledgement of its pairing learns that the pairing was stored.
#pragma once

#include <cstddef>

#include "core/pairing/paired_device_record.h"

namespace zavo::HelperInvitationRecovery {

inline constexpr std::size_t maximumPayloadByteCount = 2'048;

// Throws `oversized`.
Bytes encode(const HelperInvitationBinding& binding);

// Throws `malformed` for anything but the very bytes that `encode` produces.
HelperInvitationBinding decode(ByteView payload);

[[nodiscard]] bool matches(const HelperPairedDeviceRecord& record,
                           const HelperInvitationBinding& query,
                           const HelperIdentity& authenticatedPeer,
                           const HelperIdentity& helperIdentity);

}  // namespace zavo::HelperInvitationRecovery
