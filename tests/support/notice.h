// One-way notice between two processes of a test (two stations): a byte through a pipe.
#pragma once

#include <poll.h>
#include <unistd.h>

#include <cstdio>

namespace kestrand::testing {

class Notice {
 public:
  Notice() {
    if (pipe(fds_) != 0) fds_[0] = fds_[1] = -1;
  }
  ~Notice() {
    for (int fd : fds_)
      if (fd >= 0) close(fd);
  }
  Notice(const Notice&) = delete;
  Notice& operator=(const Notice&) = delete;

  void Post() const {
    char c = 1;
    if (write(fds_[1], &c, 1) != 1) std::perror("notice");
  }
  // False when the other process did not post before the deadline.
  bool Wait(int deadline_ms = 30000) const {
    pollfd p{fds_[0], POLLIN, 0};
    if (poll(&p, 1, deadline_ms) != 1) return false;
    char c;
    return read(fds_[0], &c, 1) == 1;
  }

 private:
  int fds_[2];
};

}  // namespace kestrand::testing
