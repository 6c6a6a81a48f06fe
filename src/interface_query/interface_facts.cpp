#include "interface_query/interface_facts.h"

#include <linux/if_arp.h>
#include <linux/rtnetlink.h>
#include <linux/wireless.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>

#include "base/bytes.h"
#include "base/file_descriptor.h"

namespace zavo {
namespace {

struct LinkMessage {
  nlmsghdr header;
  ifinfomsg link;
};

// The value of the first netlink attribute of this type; empty when there is none.
ByteView findAttribute(ByteView attributes, unsigned type) {
  for (rtattr header; attributes.size() >= sizeof header;) {
    std::memcpy(&header, attributes.data(), sizeof header);
    if (header.rta_len < sizeof header || header.rta_len > attributes.size()) break;
    if ((header.rta_type & NLA_TYPE_MASK) == type)
      return attributes.first(header.rta_len).subspan(sizeof header);
    takeUpTo(attributes, RTA_ALIGN(header.rta_len));
  }
  return {};
}

std::string_view findText(ByteView attributes, unsigned type) {
  const std::string_view text = asText(findAttribute(attributes, type));
  return text.substr(0, text.find('\0'));
}

bool isWireless(int socket, const std::string& name) {
  iwreq request{};
  name.copy(request.ifr_name, IFNAMSIZ - 1);
  // The newest drivers no longer answer the request, and not every container has /sys.
  return ioctl(socket, SIOCGIWNAME, &request) == 0 ||
         access(("/sys/class/net/" + name + "/phy80211").c_str(), F_OK) == 0;
}

std::uint32_t functionalType(int socket, const std::string& name, const ifinfomsg& link,
                             ByteView attributes) {
  if (link.ifi_type != ARPHRD_ETHER) return VANTILE_INTERFACE_OTHER;

  const ByteView details = findAttribute(attributes, IFLA_LINKINFO);
  if (findText(details, IFLA_INFO_KIND) == "veth") {
    const bool bridged = findText(details, IFLA_INFO_SLAVE_KIND) == "bridge";
    return bridged ? VANTILE_INTERFACE_OTHER : VANTILE_INTERFACE_WIRED;
  }

  // Only a physical link has a device on a bus behind it.
  if (findText(attributes, IFLA_PARENT_DEV_BUS_NAME).empty()) return VANTILE_INTERFACE_OTHER;
  return isWireless(socket, name) ? VANTILE_INTERFACE_WIFI : VANTILE_INTERFACE_WIRED;
}

bool refuse(int reason) {
  errno = reason;
  return false;
}

// Netlink answers for the calling thread's network namespace, which /sys need not. Its one reply
// holds name, flags and kind together, so a renaming cannot mix two interfaces up.
bool readFacts(const std::string& name, std::uint32_t index, VantileInterfaceFacts& facts) {
  const FileDescriptor kernel(socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE));
  if (!kernel) return false;

  LinkMessage message{.header = {.nlmsg_len = sizeof message,
                                 .nlmsg_type = RTM_GETLINK,
                                 .nlmsg_flags = NLM_F_REQUEST},
                      .link = {.ifi_index = static_cast<int>(index)}};
  if (send(kernel.get(), &message, sizeof message, 0) < 0) return false;

  // The kernel has answered by the time `send` returns.
  std::uint8_t reply[32'768];
  const ssize_t length = recv(kernel.get(), reply, sizeof reply, MSG_DONTWAIT);
  if (length < 0) return false;
  if (length < ssize_t{sizeof message}) return refuse(ENODEV);
  std::memcpy(&message, reply, sizeof message);

  const ByteView attributes(reply + sizeof message, reply + length);
  if (message.header.nlmsg_type != RTM_NEWLINK || findText(attributes, IFLA_IFNAME) != name)
    return refuse(ENODEV);

  facts = {.interfaceIndex = index,
           .flags = message.link.ifi_flags & 0xffff,
           .functionalType = functionalType(kernel.get(), name, message.link, attributes)};
  return true;
}

}  // namespace
}  // namespace zavo

int vantile_interface_facts(const char* name, uint32_t index, VantileInterfaceFacts* out) {
  if (out) *out = {};
  if (!out || !name || !*name || strnlen(name, IFNAMSIZ) == IFNAMSIZ || index == 0)
    return zavo::refuse(EINVAL);
  return zavo::readFacts(name, index, *out);
}
