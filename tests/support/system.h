// Waiting for other threads, and looking at the process and the system from outside.
#pragma once

#include <sys/resource.h>

#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "base/file_descriptor.h"

namespace zavo {

// Whether the condition comes true. Gives up only after a time that no working run comes near.
[[nodiscard]] bool eventually(const std::function<bool()>& condition);

// What a shell command prints. Throws if it fails.
std::string shell(const std::string& command);

std::size_t openDescriptorCount();

// Whether a connection of the session bus holds the name.
bool busNameHasOwner(const std::string& name);

// The bytes of this process's heap that are allocated and not yet freed, whatever the allocator
// keeps in reserve: a measure of what is held, not of what the kernel has handed out.
std::size_t heapBytesInUse();

// A list that one thread adds to while another looks.
template <class Entry>
class Journal {
 public:
  void add(Entry entry) {
    const std::lock_guard guard(lock_);
    entries_.push_back(std::move(entry));
  }
  std::vector<Entry> entries() const {
    const std::lock_guard guard(lock_);
    return entries_;
  }
  std::size_t size() const {
    const std::lock_guard guard(lock_);
    return entries_.size();
  }
  [[nodiscard]] bool reaches(std::size_t count) const {
    return eventually([&] { return size() >= count; });
  }

 private:
  mutable std::mutex lock_;
  std::vector<Entry> entries_;
};

// The threads that the process has now, other than the calling one.
class OtherThreads {
 public:
  OtherThreads();
  // A thread in a busy loop never does. Needs no new descriptor.
  [[nodiscard]] bool fallAsleep() const;

 private:
  std::vector<FileDescriptor> statusFiles_;
};

// While it lives, the process can open no descriptor.
class DescriptorShortage {
 public:
  DescriptorShortage();
  ~DescriptorShortage();

 private:
  rlimit usual_;
};

}  // namespace zavo
