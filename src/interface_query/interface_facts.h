// What the kernel says about one network interface. A C interface; any thread.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum {
  // Loopback, bridges, tunnels, VLANs, bonds, VPN links and the like.
  VANTILE_INTERFACE_OTHER = 0,
  // A physical wired link, or a veth that is in no bridge: a container's wire.
  VANTILE_INTERFACE_WIRED = 2,
  VANTILE_INTERFACE_WIFI = 3,
};

typedef struct VantileInterfaceFacts {
  uint32_t interfaceIndex;
  // The 16-bit word of IFF_* flags.
  uint32_t flags;
  // One of VANTILE_INTERFACE_*.
  uint32_t functionalType;
} VantileInterfaceFacts;

// Returns 1 and fills `out` if the interface with this index has this name. Otherwise returns 0,
// with `out` zeroed and the reason in errno.
int vantile_interface_facts(const char* name, uint32_t index, VantileInterfaceFacts* out);

#ifdef __cplusplus
}
#endif
