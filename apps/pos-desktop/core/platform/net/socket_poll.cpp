/*
 * Wraps poll() for one reading thread: add() records each descriptor with its wanted events and
 * returns its index, and wait() builds a fresh pollfd array, polls, then copies each result back
 * by index for readable(), writable() and failed() to read. WakeupPipe owns a close-on-exec,
 * non-blocking pipe, so other threads can end a wait early with notify() and the reader empties it
 * with drain().
 */
#include "platform/net/socket_poll.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <utility>

namespace carbunex {

std::size_t PollSet::add(int fd, bool want_read, bool want_write) {
  short events = 0;
  if (want_read) events |= POLLIN;
  if (want_write) events |= POLLOUT;
  entries_.push_back(Entry{fd, events, 0});
  return entries_.size() - 1;
}

Outcome<int> PollSet::wait(int timeout_ms) {
  std::vector<pollfd> fds;
  fds.reserve(entries_.size());
  for (const Entry& e : entries_) fds.push_back(pollfd{e.fd, e.events, 0});
  int rc = ::poll(fds.data(), fds.size(), timeout_ms);
  if (rc < 0) {
    // Results are cleared on any failure, so an earlier turn's results are never read as ready.
    for (Entry& e : entries_) e.revents = 0;
    if (errno == EINTR) return 0;
    return fail(std::system_category().message(errno));
  }
  for (std::size_t i = 0; i < fds.size(); ++i) entries_[i].revents = fds[i].revents;
  return rc;
}

// Hang-up and error count as readable, so the next read brings them to light.
bool PollSet::readable(std::size_t i) const { return (entries_[i].revents & (POLLIN | POLLHUP | POLLERR)) != 0; }

bool PollSet::writable(std::size_t i) const { return (entries_[i].revents & (POLLOUT | POLLHUP | POLLERR)) != 0; }

bool PollSet::failed(std::size_t i) const { return (entries_[i].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0; }

Outcome<WakeupPipe> WakeupPipe::create() {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return fail(std::system_category().message(errno));
  return WakeupPipe(fds[0], fds[1]);
}

WakeupPipe::WakeupPipe(WakeupPipe&& o) noexcept
    : read_fd_(std::exchange(o.read_fd_, -1)), write_fd_(std::exchange(o.write_fd_, -1)) {}

WakeupPipe& WakeupPipe::operator=(WakeupPipe&& o) noexcept {
  if (this != &o) {
    close();
    read_fd_ = std::exchange(o.read_fd_, -1);
    write_fd_ = std::exchange(o.write_fd_, -1);
  }
  return *this;
}

WakeupPipe::~WakeupPipe() { close(); }

void WakeupPipe::close() {
  if (read_fd_ >= 0) ::close(read_fd_);
  if (write_fd_ >= 0) ::close(write_fd_);
  read_fd_ = write_fd_ = -1;
}

void WakeupPipe::notify() const {
  char byte = 1;
  // A full pipe already wakes the reader: the lost byte does not matter.
  ssize_t ignored = ::write(write_fd_, &byte, 1);
  (void)ignored;
}

void WakeupPipe::drain() const {
  char buf[64];
  // The read end is non-blocking, so the loop stops once the pipe is empty instead of waiting.
  while (::read(read_fd_, buf, sizeof buf) > 0) {
  }
}

}  // namespace carbunex
