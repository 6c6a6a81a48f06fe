// A program that claims the single instance named by its argument, for tests that need two real
// processes. The first copy prints "primary", then one "reopened" line per later start, and runs
// until it is killed; a later copy exits with 0 once the first has confirmed. With a second
// argument, "take-over", it waits for the name instead and then prints "primary".
#include <unistd.h>

#include <cstdio>
#include <exception>

#include "base/error.h"
#include "platform/linux/epoll_main_queue.h"
#include "platform/linux/single_instance.h"

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) return 64;
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  const auto reopened = [] { std::puts("reopened"); };
  try {
    zavo::EpollMainQueue queue;
    const auto instance =
        argc == 3 ? zavo::SingleInstance::takeOver(queue, argv[1], reopened,
                                                   std::chrono::minutes(1), [] { return false; })
                  : zavo::SingleInstance::claim(queue, argv[1], reopened);
    if (!instance) return 0;
    std::puts("primary");
    for (;;) queue.run(std::chrono::hours(1));
  } catch (const zavo::Error<zavo::SingleInstanceError>& error) {
    std::printf("error %s\n", error.what());
    return 3;
  }
}
