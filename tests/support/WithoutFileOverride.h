#pragma once

// Makes permission bits count for the calling thread even when the tests run as root: while an
// object lives, the thread has no capability to override file permissions, so a read-only folder
// refuses writes and a file without read permission refuses reads, as they do for a user. Nothing
// changes for a user who has no such capability anyway.

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace tarvo::test {

class WithoutFileOverride {
 public:
  WithoutFileOverride() {
    header_.version = _LINUX_CAPABILITY_VERSION_3;
    header_.pid = 0;
    if (::syscall(SYS_capget, &header_, saved_) != 0) return;
    __user_cap_data_struct reduced[2] = {saved_[0], saved_[1]};
    for (const int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER}) {
      reduced[cap / 32].effective &= ~(1u << (cap % 32));
    }
    changed_ = ::syscall(SYS_capset, &header_, reduced) == 0;
  }
  ~WithoutFileOverride() {
    if (changed_) ::syscall(SYS_capset, &header_, saved_);
  }
  WithoutFileOverride(const WithoutFileOverride&) = delete;
  WithoutFileOverride& operator=(const WithoutFileOverride&) = delete;

 private:
  __user_cap_header_struct header_{};
  __user_cap_data_struct saved_[2]{};
  bool changed_ = false;
};

}  // namespace tarvo::test
