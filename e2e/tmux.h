// Drives a program inside a private tmux server for the end-to-end tests: start it at 80x25 with
// a clean environment, type keys, read the pane, wait for a text or for the program to end.
//
// Every session runs on its own server socket (tmux -S, in its own folder), so a test never touches
// the user's sessions or another test's, and the destructor kills only that server. Waits poll the
// pane until a deadline; nothing sleeps a fixed time hoping the program is ready.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace kestrand::e2e {

struct TmuxOptions {
  int cols = 80;
  int rows = 25;
  std::string term = "tmux-256color";
  // Extra NAME=VALUE entries of the program's environment (PATH, HOME, TERM and LANG are set).
  std::vector<std::string> env;
  // Server settings written to the server's own configuration before the program starts.
  std::vector<std::string> settings = {"set -s escape-time 10", "set -s extended-keys on"};
};

// The result of one tmux command.
struct TmuxResult {
  int status = -1;  // exit status of tmux, -1 when it could not run
  std::string output;
};

class TmuxSession {
 public:
  // Starts `argv` (argv[0] found on PATH) in `directory`. started() tells whether it worked;
  // error() says why not.
  TmuxSession(std::vector<std::string> argv, std::string directory, TmuxOptions options = {})
      : options_(std::move(options)) {
    char dir_template[] = "/tmp/kestrand-tmux-XXXXXX";
    if (mkdtemp(dir_template) == nullptr) {
      error_ = "cannot create a temporary directory";
      return;
    }
    work_dir_ = dir_template;
    // The server's socket lives in the session's own folder, so nothing is left behind.
    socket_ = work_dir_ + "/socket";
    config_ = work_dir_ + "/tmux.conf";
    std::string conf =
        "set -g status off\nset -g remain-on-exit on\nset -g history-limit 100\n"
        "set -g default-terminal " +
        options_.term + "\n";
    for (const auto& s : options_.settings) conf += s + "\n";
    if (FILE* f = std::fopen(config_.c_str(), "w")) {
      std::fputs(conf.c_str(), f);
      std::fclose(f);
    } else {
      error_ = "cannot write " + config_;
      return;
    }
    std::vector<std::string> args = {"new-session", "-d",
                                     "-s",          "e2e",
                                     "-x",          std::to_string(options_.cols),
                                     "-y",          std::to_string(options_.rows),
                                     "-c",          directory,
                                     "--",          "env",
                                     "-i"};
    for (const auto& e : ProgramEnvironment(directory)) args.push_back(e);
    for (auto& a : argv) args.push_back(std::move(a));
    TmuxResult r = Run(args);
    if (r.status != 0) {
      error_ = "tmux new-session failed (" + std::to_string(r.status) + "): " + r.output;
      return;
    }
    started_ = true;
  }

  ~TmuxSession() {
    if (started_) Run({"kill-server"});
    if (!config_.empty()) std::remove(config_.c_str());
    if (!socket_.empty()) std::remove(socket_.c_str());
    if (!work_dir_.empty()) rmdir(work_dir_.c_str());
  }
  TmuxSession(const TmuxSession&) = delete;
  TmuxSession& operator=(const TmuxSession&) = delete;

  bool started() const { return started_; }
  const std::string& error() const { return error_; }
  const std::string& socket() const { return socket_; }

  // Literal text, typed as it stands (no key names).
  bool SendText(std::string_view text) { return Send({"-l", std::string(text)}); }
  // Named keys as tmux spells them: "Enter", "Escape", "C-c", "F10", "PageUp", "BTab", "C-Enter".
  bool SendKeys(std::initializer_list<std::string> names) { return Send(names); }
  // Raw bytes, sent as they stand (escape sequences of a particular terminal).
  bool SendBytes(std::string_view bytes) {
    std::vector<std::string> args = {"-H"};
    char hex[3];
    for (unsigned char c : bytes) {
      std::snprintf(hex, sizeof hex, "%02x", c);
      args.push_back(hex);
    }
    return Send(args);
  }

  // The pane's text, one line per row, trailing blanks removed; with `attributes` the SGR escape
  // sequences of colours and attributes are included.
  std::string Capture(bool attributes = false) {
    std::vector<std::string> args = {"capture-pane", "-p", "-t", "e2e"};
    if (attributes) args.insert(args.begin() + 2, "-e");
    return Run(args).output;
  }
  std::vector<std::string> Lines() {
    std::vector<std::string> lines;
    std::string text = Capture();
    size_t start = 0;
    while (start < text.size()) {
      size_t end = text.find('\n', start);
      if (end == std::string::npos) end = text.size();
      lines.push_back(text.substr(start, end - start));
      start = end + 1;
    }
    return lines;
  }
  // A pane format such as "#{cursor_x}" or "#{pane_width}".
  std::string Query(const std::string& format) {
    std::string out = Run({"display-message", "-p", "-t", "e2e", format}).output;
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
  }
  bool Resize(int cols, int rows) {
    return Run({"resize-window", "-t", "e2e", "-x", std::to_string(cols), "-y",
                std::to_string(rows)})
               .status == 0;
  }

  // Polls the pane until it shows `text` or the deadline passes.
  bool WaitFor(std::string_view text, int timeout_ms = 5000) {
    return Poll(timeout_ms, [&] { return Capture().find(text) != std::string::npos; });
  }
  // Polls until the pane no longer shows `text`.
  bool WaitGone(std::string_view text, int timeout_ms = 5000) {
    return Poll(timeout_ms, [&] { return Capture().find(text) == std::string::npos; });
  }
  // Waits until the program has ended; its exit status (128 + signal when killed), or nullopt
  // when it still runs at the deadline.
  std::optional<int> WaitExit(int timeout_ms = 5000) {
    std::optional<int> code;
    Poll(timeout_ms, [&] {
      std::string dead = Query("#{pane_dead} #{pane_dead_status} #{pane_dead_signal}");
      if (dead.rfind("1 ", 0) != 0) return false;
      int status = -1, signal = 0;
      if (std::sscanf(dead.c_str() + 2, "%d %d", &status, &signal) < 1) status = -1;
      code = signal > 0 ? 128 + signal : status;
      return true;
    });
    return code;
  }

  // Runs one tmux command on this session's server.
  TmuxResult Run(const std::vector<std::string>& args) {
    std::vector<std::string> full = {"tmux", "-S", socket_, "-f", config_};
    full.insert(full.end(), args.begin(), args.end());
    return RunProcess(full, TmuxEnvironment());
  }

 private:
  bool Send(const std::vector<std::string>& keys) {
    std::vector<std::string> args = {"send-keys", "-t", "e2e"};
    args.insert(args.end(), keys.begin(), keys.end());
    return Run(args).status == 0;
  }

  template <typename Pred>
  static bool Poll(int timeout_ms, Pred pred) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
      if (pred()) return true;
      if (std::chrono::steady_clock::now() >= deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(15));
    }
  }

  static std::string PathValue() {
    const char* p = std::getenv("PATH");
    return p != nullptr ? p : "/usr/local/bin:/usr/bin:/bin";
  }
  std::vector<std::string> ProgramEnvironment(const std::string& directory) const {
    std::vector<std::string> env = {"PATH=" + PathValue(), "HOME=" + directory,
                                    "TERM=" + options_.term, "LANG=C.UTF-8"};
    env.insert(env.end(), options_.env.begin(), options_.env.end());
    return env;
  }
  static std::vector<std::string> TmuxEnvironment() {
    return {"PATH=" + PathValue(), "LANG=C.UTF-8", "HOME=/tmp"};
  }

  // Runs a program with `env` as its whole environment; its stdout and stderr are collected.
  static TmuxResult RunProcess(const std::vector<std::string>& argv,
                               const std::vector<std::string>& env) {
    TmuxResult result;
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return result;
    std::vector<char*> cargv;
    for (const auto& a : argv) cargv.push_back(const_cast<char*>(a.c_str()));
    cargv.push_back(nullptr);
    std::vector<char*> cenv;
    for (const auto& e : env) cenv.push_back(const_cast<char*>(e.c_str()));
    cenv.push_back(nullptr);
    pid_t pid = fork();
    if (pid < 0) {
      close(fds[0]);
      close(fds[1]);
      return result;
    }
    if (pid == 0) {
      dup2(fds[1], 1);
      dup2(fds[1], 2);
      int devnull = open("/dev/null", O_RDONLY);
      if (devnull >= 0) dup2(devnull, 0);
      execvpe(cargv[0], cargv.data(), cenv.data());
      _exit(127);
    }
    close(fds[1]);
    char buf[4096];
    for (;;) {
      ssize_t n = read(fds[0], buf, sizeof buf);
      if (n > 0) {
        result.output.append(buf, static_cast<size_t>(n));
      } else if (n < 0 && errno == EINTR) {
        continue;
      } else {
        break;
      }
    }
    close(fds[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
  }

  TmuxOptions options_;
  std::string socket_;
  std::string work_dir_;
  std::string config_;
  std::string error_;
  bool started_ = false;
};

}  // namespace kestrand::e2e
