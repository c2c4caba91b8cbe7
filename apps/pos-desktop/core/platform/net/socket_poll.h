// Waiting on many sockets at once, for the one thread of a server that reads
// every connection: a poll set rebuilt on each turn, and a wake-up pipe that
// other threads signal when they have news for that thread (a worker
// finished, a stop was asked for).
//
// A PollSet belongs to one thread. WakeupPipe::notify() may be called from
// any thread, and from a signal handler too (it only writes one byte).
#pragma once

#include <cstddef>
#include <vector>

#include "base/outcome.h"

namespace carbunex {

class PollSet {
 public:
  void clear() { entries_.clear(); }
  // Adds a descriptor; the index is what the questions below take.
  std::size_t add(int fd, bool want_read, bool want_write);
  // Waits until something is ready or timeout_ms passed (-1: no limit); the
  // number of ready entries, 0 on time-out. A signal ends the wait early
  // with 0.
  Outcome<int> wait(int timeout_ms);

  // A read will not block: data, the end of the stream or an error is there.
  bool readable(std::size_t i) const;
  // A write will not block, or the connection failed.
  bool writable(std::size_t i) const;
  // The connection is gone (error or both directions closed), whatever was asked.
  bool failed(std::size_t i) const;

 private:
  struct Entry {
    int fd;
    short events;
    short revents;
  };
  std::vector<Entry> entries_;
};

class WakeupPipe {
 public:
  static Outcome<WakeupPipe> create();
  WakeupPipe(WakeupPipe&& o) noexcept;
  WakeupPipe& operator=(WakeupPipe&& o) noexcept;
  WakeupPipe(const WakeupPipe&) = delete;
  WakeupPipe& operator=(const WakeupPipe&) = delete;
  ~WakeupPipe();

  // The end to put in a PollSet for reading.
  int fd() const { return read_fd_; }
  // Makes fd() readable; several notifications before a drain() are one.
  void notify() const;
  // Empties the pipe, so fd() waits again.
  void drain() const;

 private:
  WakeupPipe(int r, int w) : read_fd_(r), write_fd_(w) {}
  void close();
  int read_fd_ = -1;
  int write_fd_ = -1;
};

}  // namespace carbunex
