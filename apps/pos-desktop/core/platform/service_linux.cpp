// Double fork: the first child starts a new session and forks the service,
// then ends at once and is reaped here, so the service is adopted by init
// and the window never has to wait for it. A close-on-exec pipe tells the
// caller whether the exec succeeded: it closes empty on success and carries
// errno on failure. Only async-signal-safe calls run between fork and exec,
// because the caller may have other threads.
#include "platform/service.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

namespace carbunex::platform {

namespace {

constexpr const char* kServerArgument = "--server";

std::string errno_text(int e) { return std::system_category().message(e); }

[[noreturn]] void report_and_exit(int pipe_fd, int error) {
  ssize_t ignored = ::write(pipe_fd, &error, sizeof error);
  (void)ignored;
  ::_exit(127);
}

}  // namespace

Outcome<std::filesystem::path> running_executable() {
  std::error_code ec;
  auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return fail(ec.message());
  return path;
}

Done spawn_detached(const std::filesystem::path& exe, const std::vector<std::string>& args) {
  // Everything the children need is built before the fork.
  std::string exe_text = exe.string();
  std::vector<std::string> texts = {exe_text};
  texts.insert(texts.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& t : texts) argv.push_back(t.data());
  argv.push_back(nullptr);

  int status_pipe[2];
  if (::pipe2(status_pipe, O_CLOEXEC) != 0) return fail(errno_text(errno));

  pid_t first = ::fork();
  if (first < 0) {
    int e = errno;
    ::close(status_pipe[0]);
    ::close(status_pipe[1]);
    return fail(errno_text(e));
  }
  if (first == 0) {
    ::close(status_pipe[0]);
    if (::setsid() < 0) report_and_exit(status_pipe[1], errno);
    pid_t second = ::fork();
    if (second < 0) report_and_exit(status_pipe[1], errno);
    if (second > 0) ::_exit(0);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    int devnull = ::open("/dev/null", O_RDWR);
    if (devnull >= 0) {
      ::dup2(devnull, STDIN_FILENO);
      ::dup2(devnull, STDOUT_FILENO);
      ::dup2(devnull, STDERR_FILENO);
      if (devnull > STDERR_FILENO) ::close(devnull);
    }
    ::execv(exe_text.c_str(), argv.data());
    report_and_exit(status_pipe[1], errno);
  }

  ::close(status_pipe[1]);
  int status = 0;
  while (::waitpid(first, &status, 0) < 0 && errno == EINTR) {
  }
  int child_error = 0;
  ssize_t n;
  while ((n = ::read(status_pipe[0], &child_error, sizeof child_error)) < 0 && errno == EINTR) {
  }
  ::close(status_pipe[0]);
  if (n == static_cast<ssize_t>(sizeof child_error)) return fail(errno_text(child_error));
  return {};
}

Done spawn_local_server_process() {
  auto exe = running_executable();
  if (!exe) return fail(exe.error());
  auto started = spawn_detached(*exe, {kServerArgument});
  if (!started) return fail("No se pudo iniciar el servidor en segundo plano: " + started.error());
  return {};
}

}  // namespace carbunex::platform
