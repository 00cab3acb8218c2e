#pragma once
// Looks at the descriptor a call writes a file through while the call still
// holds it open. With the file-size limit at zero, the call's first write
// into a regular file raises SIGXFSZ in the writing thread (and then fails
// with EFBIG, as on a full disk); the handler goes through the open
// descriptors and notes those whose path holds a marker, and whether each
// is close-on-exec.

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <string_view>

namespace velkor::testing {

struct OpenFiles {
  int found = 0;          // descriptors whose path held the marker
  int close_on_exec = 0;  // of those, the ones with FD_CLOEXEC
};

namespace probe_detail {

inline std::string_view marker;
inline OpenFiles seen;

// Only readlink, fcntl and plain loops: a signal handler may call nothing
// that allocates or locks.
inline void note_open_files(int) {
  for (int fd = 0; fd < 1024; ++fd) {
    char link[32] = "/proc/self/fd/";
    std::size_t at = 14;
    char digits[8];
    int count = 0;
    for (int n = fd; count == 0 || n > 0; n /= 10) digits[count++] = static_cast<char>('0' + n % 10);
    while (count > 0) link[at++] = digits[--count];
    link[at] = '\0';
    char target[4096];
    const ssize_t size = ::readlink(link, target, sizeof target);
    if (size <= 0 || std::string_view(target, static_cast<std::size_t>(size)).find(marker) == std::string_view::npos) {
      continue;
    }
    ++seen.found;
    const int flags = ::fcntl(fd, F_GETFD);
    if (flags >= 0 && (flags & FD_CLOEXEC) != 0) ++seen.close_on_exec;
  }
}

}  // namespace probe_detail

// Runs `call` with the probe set up, and restores the limit and the signal's
// handler after it. `marker` must outlive the call.
template <typename Call>
OpenFiles open_files_written_by(std::string_view marker, Call call) {
  probe_detail::marker = marker;
  probe_detail::seen = {};
  struct sigaction probe {}, old_action {};
  probe.sa_handler = probe_detail::note_open_files;
  ::sigemptyset(&probe.sa_mask);
  struct rlimit old_limit {};
  if (::getrlimit(RLIMIT_FSIZE, &old_limit) != 0 || ::sigaction(SIGXFSZ, &probe, &old_action) != 0) return {};
  struct rlimit none = old_limit;
  none.rlim_cur = 0;
  if (::setrlimit(RLIMIT_FSIZE, &none) == 0) {
    call();
    ::setrlimit(RLIMIT_FSIZE, &old_limit);
  }
  ::sigaction(SIGXFSZ, &old_action, nullptr);
  return probe_detail::seen;
}

}  // namespace velkor::testing
