// A slow disk for test runs, loaded with LD_PRELOAD (scripts/test-slowdisk builds and loads it).
//
// Every write, fsync, fdatasync and close of a file opened under one of the slowed folders, and
// every rename into or out of one, waits SLOWDISK_MS milliseconds before it is done. A test that
// reads what a thread of the program writes there without waiting for it then fails every time,
// where on a quick disk it fails only when the machine is busy.
//
//   SLOWDISK_MS     the delay of each call, in milliseconds (default 50)
//   SLOWDISK_PATHS  the slowed folders: texts separated by ":"; a path is slowed when its
//                   absolute form contains one of them (" - Reports/" slows every reports
//                   folder wherever a test puts it)
//   SLOWDISK_READS  "1": every open of a file under a slowed folder and every read of one waits
//                   too, as a disk that must spin up before it answers (off by default: only
//                   writes wait)
//
// Paths are matched as the program names them; a relative one is taken from the folder it is
// relative to.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <stdarg.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/uio.h>
#include <time.h>
#include <unistd.h>

#define MAX_FDS 65536
#define MAX_PATTERNS 32

static _Atomic unsigned char slowed[MAX_FDS];  // 1: the descriptor is a file of a slowed folder
static char patterns[MAX_PATTERNS][512];
static int patternCount = -1;
static long delayMs = 50;
static int slowReads = 0;
static pthread_once_t once = PTHREAD_ONCE_INIT;

static void readSettings(void) {
  const char* ms = getenv("SLOWDISK_MS");
  if (ms && *ms) delayMs = strtol(ms, NULL, 10);
  const char* reads = getenv("SLOWDISK_READS");
  slowReads = reads && strcmp(reads, "1") == 0;
  patternCount = 0;
  const char* list = getenv("SLOWDISK_PATHS");
  if (!list) return;
  while (*list && patternCount < MAX_PATTERNS) {
    const char* end = strchr(list, ':');
    size_t n = end ? (size_t)(end - list) : strlen(list);
    if (n > 0 && n < sizeof patterns[0]) {
      memcpy(patterns[patternCount], list, n);
      patterns[patternCount][n] = 0;
      ++patternCount;
    }
    if (!end) break;
    list = end + 1;
  }
}

static void pause_(void) {
  if (delayMs <= 0) return;
  struct timespec t = {delayMs / 1000, (delayMs % 1000) * 1000000L};
  while (nanosleep(&t, &t) == -1 && errno == EINTR) {
  }
}

// Whether `path` (relative to `dirfd`) lies in a slowed folder.
static int slowPath(int dirfd, const char* path) {
  pthread_once(&once, readSettings);
  if (!path || patternCount == 0) return 0;
  if (path[0] != '/' && dirfd >= 0 && dirfd < MAX_FDS && slowed[dirfd]) return 1;
  char full[4096];
  if (path[0] == '/') {
    snprintf(full, sizeof full, "%s", path);
  } else {
    // Relative to the current folder or to an open folder: that folder's path first.
    char dir[2048];
    if (dirfd == AT_FDCWD) {
      if (!getcwd(dir, sizeof dir)) return 0;
    } else {
      char link[64];
      snprintf(link, sizeof link, "/proc/self/fd/%d", dirfd);
      const ssize_t n = readlink(link, dir, sizeof dir - 1);
      if (n < 0) return 0;
      dir[n] = 0;
    }
    snprintf(full, sizeof full, "%s/%s", dir, path);
  }
  for (int i = 0; i < patternCount; ++i)
    if (strstr(full, patterns[i])) return 1;
  return 0;
}

static int slowFd(int fd) { return fd >= 0 && fd < MAX_FDS && slowed[fd]; }

static int opened(int fd, int dirfd, const char* path) {
  if (fd >= 0 && fd < MAX_FDS) slowed[fd] = (unsigned char)slowPath(dirfd, path);
  return fd;
}

// Before an open: with SLOWDISK_READS, an open under a slowed folder waits first.
static void opening(int dirfd, const char* path) {
  if (slowPath(dirfd, path) && slowReads) pause_();
}

// The next definition of `fn` (the C library's, or a sanitizer's in front of it).
#define REAL(fn)                      \
  static __typeof__(&fn) real = NULL; \
  if (!real) real = (__typeof__(&fn))dlsym(RTLD_NEXT, #fn)

// The checked forms of open that a fortified build calls.
int __open_2(const char* path, int flags);
int __open64_2(const char* path, int flags);
int __openat_2(int dirfd, const char* path, int flags);
int __openat64_2(int dirfd, const char* path, int flags);

static mode_t modeOf(int flags, va_list args) {
  return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? (mode_t)va_arg(args, int) : 0;
}

// The opens with a mode when they create, relative to the current folder or to an open one.
#define OPEN(fn)                                            \
  int fn(const char* path, int flags, ...) {                \
    REAL(fn);                                               \
    va_list args;                                           \
    va_start(args, flags);                                  \
    const mode_t mode = modeOf(flags, args);                \
    va_end(args);                                           \
    opening(AT_FDCWD, path);                                \
    return opened(real(path, flags, mode), AT_FDCWD, path); \
  }
#define OPENAT(fn)                                              \
  int fn(int dirfd, const char* path, int flags, ...) {         \
    REAL(fn);                                                   \
    va_list args;                                               \
    va_start(args, flags);                                      \
    const mode_t mode = modeOf(flags, args);                    \
    va_end(args);                                               \
    opening(dirfd, path);                                       \
    return opened(real(dirfd, path, flags, mode), dirfd, path); \
  }
OPEN(open)
OPEN(open64)
OPENAT(openat)
OPENAT(openat64)

// The checked opens of a fortified build, and creat.
#define OPEN_FIXED(fn, params, dirfd, path, ...)   \
  int fn params {                                  \
    REAL(fn);                                      \
    opening(dirfd, path);                          \
    return opened(real(__VA_ARGS__), dirfd, path); \
  }
OPEN_FIXED(__open_2, (const char* path, int flags), AT_FDCWD, path, path, flags)
OPEN_FIXED(__open64_2, (const char* path, int flags), AT_FDCWD, path, path, flags)
OPEN_FIXED(__openat_2, (int dirfd, const char* path, int flags), dirfd, path, dirfd, path, flags)
OPEN_FIXED(__openat64_2, (int dirfd, const char* path, int flags), dirfd, path, dirfd, path, flags)
OPEN_FIXED(creat, (const char* path, mode_t mode), AT_FDCWD, path, path, mode)
OPEN_FIXED(creat64, (const char* path, mode_t mode), AT_FDCWD, path, path, mode)

// The writes and syncs of a descriptor.
#define SLOW_FD(type, fn, params, ...) \
  type fn params {                     \
    REAL(fn);                          \
    if (slowFd(fd)) pause_();          \
    return real(__VA_ARGS__);          \
  }
SLOW_FD(ssize_t, write, (int fd, const void* buf, size_t n), fd, buf, n)
SLOW_FD(ssize_t, pwrite, (int fd, const void* buf, size_t n, off_t at), fd, buf, n, at)
SLOW_FD(ssize_t, pwrite64, (int fd, const void* buf, size_t n, off_t at), fd, buf, n, at)
SLOW_FD(ssize_t, writev, (int fd, const struct iovec* iov, int count), fd, iov, count)
SLOW_FD(int, fsync, (int fd), fd)
SLOW_FD(int, fdatasync, (int fd), fd)

// The reads of a descriptor, with SLOWDISK_READS.
#define SLOW_READ(type, fn, params, ...)  \
  type fn params {                        \
    REAL(fn);                             \
    if (slowReads && slowFd(fd)) pause_(); \
    return real(__VA_ARGS__);             \
  }
SLOW_READ(ssize_t, read, (int fd, void* buf, size_t n), fd, buf, n)
SLOW_READ(ssize_t, pread, (int fd, void* buf, size_t n, off_t at), fd, buf, n, at)
SLOW_READ(ssize_t, pread64, (int fd, void* buf, size_t n, off_t at), fd, buf, n, at)
SLOW_READ(ssize_t, readv, (int fd, const struct iovec* iov, int count), fd, iov, count)

int close(int fd) {
  REAL(close);
  if (slowFd(fd)) {
    pause_();
    slowed[fd] = 0;
  }
  return real(fd);
}

int rename(const char* from, const char* to) {
  REAL(rename);
  if (slowPath(AT_FDCWD, from) || slowPath(AT_FDCWD, to)) pause_();
  return real(from, to);
}

int renameat(int fromDir, const char* from, int toDir, const char* to) {
  REAL(renameat);
  if (slowPath(fromDir, from) || slowPath(toDir, to)) pause_();
  return real(fromDir, from, toDir, to);
}

int renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned flags) {
  REAL(renameat2);
  if (slowPath(fromDir, from) || slowPath(toDir, to)) pause_();
  return real(fromDir, from, toDir, to, flags);
}
