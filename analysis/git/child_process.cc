#include "analysis/git/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

extern char** environ;

namespace velkor::git {

// Closes a descriptor once, on every way out of run_child_process.
class Descriptor {
 public:
  Descriptor() = default;
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() { reset(); }
  int get() const { return fd_; }
  void adopt(int fd) {
    reset();
    fd_ = fd;
  }
  void reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
};

// Both ends are close-on-exec, so a child that another thread starts at the
// same moment cannot inherit our write ends and keep our reads from ending.
static int make_pipe(Descriptor& read_end, Descriptor& write_end) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return errno;
  read_end.adopt(fds[0]);
  write_end.adopt(fds[1]);
  return 0;
}

// Reads both pipes until each reports end of file. Polling both at once
// matters: a child that fills the standard-error pipe while we block on
// standard output would otherwise wait for us forever.
// A pipe that fails is closed at once: the child then gets EPIPE instead of
// blocking on a pipe that nobody reads.
static void drain(Descriptor& out_fd, Descriptor& err_fd, std::string& out, std::string& err) {
  Descriptor* owners[2] = {&out_fd, &err_fd};
  pollfd fds[2] = {{out_fd.get(), POLLIN, 0}, {err_fd.get(), POLLIN, 0}};
  std::string* sinks[2] = {&out, &err};
  int open_count = 2;
  char buffer[65536];
  while (open_count > 0) {
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      out_fd.reset();
      err_fd.reset();
      return;
    }
    for (int k = 0; k < 2; ++k) {
      if (fds[k].fd < 0 || fds[k].revents == 0) continue;
      const ssize_t n = ::read(fds[k].fd, buffer, sizeof buffer);
      if (n > 0) {
        sinks[k]->append(buffer, static_cast<std::size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        fds[k].fd = -1;  // poll ignores negative descriptors
        owners[k]->reset();
        --open_count;
      }
    }
  }
}

Result<ChildOutput, SpawnFailure> run_child_process(const std::vector<std::string>& argv) {
  if (argv.empty()) return Err(SpawnFailure{EINVAL});
  Descriptor out_read, out_write, err_read, err_write;
  if (int e = make_pipe(out_read, out_write)) return Err(SpawnFailure{e});
  if (int e = make_pipe(err_read, err_write)) return Err(SpawnFailure{e});

  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out_write.get(), 1);
  posix_spawn_file_actions_adddup2(&actions, err_write.get(), 2);

  // The child starts with no blocked signals and the default SIGPIPE action,
  // whatever the server set up for itself.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none, pipe_only;
  sigemptyset(&none);
  sigemptyset(&pipe_only);
  sigaddset(&pipe_only, SIGPIPE);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &pipe_only);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  pid_t pid = -1;
  const int spawned = ::posix_spawnp(&pid, args[0], &actions, &attributes, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (spawned != 0) return Err(SpawnFailure{spawned});

  out_write.reset();
  err_write.reset();
  ChildOutput result;
  drain(out_read, err_read, result.standard_output, result.standard_error);

  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return Err(SpawnFailure{errno});
  }
  if (WIFEXITED(status)) {
    result.exit_status = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    result.exit_status = 128 + WTERMSIG(status);
  } else {
    result.exit_status = 1;
  }
  return result;
}

}  // namespace velkor::git
