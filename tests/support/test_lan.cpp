#include "support/test_lan.h"

#include <fcntl.h>
#include <linux/capability.h>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <future>
#include <stdexcept>

#include "core/pairing/lan_interface_policy.h"
#include "platform/linux/kernel_network_interfaces.h"
#include "support/system.h"

namespace zavo {
namespace {

// Namespaces and capabilities belong to a thread, so changing them there leaves the test's alone.
void onNewThread(const std::function<void()>& work) { std::async(std::launch::async, work).get(); }

void bringUp(const std::string& link, const std::string& ipv4, const std::string& linkLocal) {
  shell("ip link set " + link + " addrgenmode none up && ip address add " + ipv4 + "/24 dev " +
        link + " && ip address add " + linkLocal + "/64 nodad dev " + link);
}

}  // namespace

TestLAN::TestLAN() {
  onNewThread([this] {
    checkSystemCall("unshare", unshare(CLONE_NEWNET));
    phone_ = FileDescriptor(open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC));
    shell("ip link add phone0 type veth peer name lan0 netns " + std::to_string(getpid()));
    bringUp("phone0", "192.168.77.2", "fe80::2");
  });
  bringUp("lan0", helperIPv4, helperLinkLocal);
  awaitCarrier("lan0");
  onPhone([] { awaitCarrier("phone0"); });
}

TestLAN::~TestLAN() { shell("ip link delete lan0 2>&1 || true"); }

void TestLAN::onPhone(const std::function<void()>& work) const {
  onNewThread([&] {
    checkSystemCall("setns", setns(phone_.get(), CLONE_NEWNET));
    work();
  });
}

HelperLANInterfaceSnapshot::Hardware hardwareNamed(std::string_view name) {
  for (const auto& hardware : KernelNetworkInterfaces().snapshot().hardware)
    if (hardware.name == name) return hardware;
  throw std::runtime_error("no interface " + std::string(name));
}

void awaitCarrier(const char* link) {
  if (!eventually([&] {
        return HelperLANInterfacePolicy::supports(link, "ethernet", hardwareNamed(link).index);
      }))
    throw std::runtime_error("the test's wire did not come up");
}

void withoutPrivileges(const std::function<void()>& work) {
  onNewThread([&] {
    __user_cap_header_struct thisThread{.version = _LINUX_CAPABILITY_VERSION_3};
    __user_cap_data_struct none[_LINUX_CAPABILITY_U32S_3] = {};
    checkSystemCall("capset", static_cast<int>(syscall(SYS_capset, &thisThread, none)));
    work();
  });
}

}  // namespace zavo
