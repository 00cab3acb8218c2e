#include "apps/mcp/shutdown.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <string>
#include <thread>

#include "analysis/git/temp_worktree.h"
#include "model/log.h"

namespace velkor::mcp {

static constexpr const char kTarget[] = "velkor_mcp";

// The write end of the pipe the handler wakes the watcher through.
static int g_wake_fd = -1;
static std::atomic<bool> g_stopping{false};

// Async-signal-safe: one write, or for a second signal the default action.
static void on_stop_signal(int signal_number) {
  if (g_stopping.exchange(true)) {
    ::signal(signal_number, SIG_DFL);
    ::raise(signal_number);
    return;
  }
  const unsigned char byte = static_cast<unsigned char>(signal_number);
  const int saved = errno;
  (void)!::write(g_wake_fd, &byte, 1);
  errno = saved;
}

void install_shutdown_signals() {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) {
    log::warn(kTarget, "no clean-up on SIGTERM and SIGINT: cannot create a pipe");
    return;
  }
  g_wake_fd = fds[1];
  // The watcher runs the clean-up outside the handler, where taking locks
  // and starting git is allowed.
  std::thread([read_fd = fds[0]] {
    unsigned char byte = 0;
    ssize_t n;
    while ((n = ::read(read_fd, &byte, 1)) < 0 && errno == EINTR) {
    }
    if (n != 1) return;
    const int signal_number = byte;
    log::info(kTarget, std::string("received ") + (signal_number == SIGINT ? "SIGINT" : "SIGTERM") +
                           ", removing temporary worktrees");
    git::remove_worktrees_for_exit();
    ::signal(signal_number, SIG_DFL);
    ::raise(signal_number);
  }).detach();

  struct sigaction action {};
  action.sa_handler = &on_stop_signal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  ::sigaction(SIGTERM, &action, nullptr);
  ::sigaction(SIGINT, &action, nullptr);
}

void start_removing_abandoned_worktrees() {
  std::thread([] { git::remove_abandoned_worktrees(); }).detach();
}

}  // namespace velkor::mcp
