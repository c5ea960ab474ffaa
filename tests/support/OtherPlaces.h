#pragma once

// Moves a test's child process (which has one thread) to where another program may run and see
// little of this one: a sandbox with a network namespace of its own, or, as far as locks can tell,
// another computer (a network and a folder of lock files of its own), sharing with this one only
// the folders the test gives it. As a user, a user namespace of its own lets it make the others.

#include <grp.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/types.h>
#include <unistd.h>

namespace tarvo::test {

// A network namespace of its own (unshare -n); false when the system allows none here.
inline bool enterOwnNetwork() {
  return ::unshare(CLONE_NEWNET) == 0 || ::unshare(CLONE_NEWUSER | CLONE_NEWNET) == 0;
}

// A network namespace and an empty folder of lock files (/run/lock) of its own; false when the
// system allows no namespaces here.
inline bool enterOtherComputer() {
  const int own = CLONE_NEWNET | CLONE_NEWNS;
  if (::unshare(own) != 0 && ::unshare(CLONE_NEWUSER | own) != 0) return false;
  return ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
         ::mount("tmpfs", "/run/lock", "tmpfs", 0, nullptr) == 0;
}

// The calling process becomes one of the user `user` (as another user's program is); false when
// this process may not change its user (only root may).
inline bool becomeUser(uid_t user) {
  if (::setgroups(0, nullptr) != 0 || ::setresgid(user, user, user) != 0 ||
      ::setresuid(user, user, user) != 0)
    return false;
  // A process that changed its user is hidden from the other users' tools by default; one
  // started by that user is not.
  ::prctl(PR_SET_DUMPABLE, 1);
  return true;
}

}  // namespace tarvo::test
