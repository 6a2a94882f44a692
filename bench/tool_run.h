// For the benchmarks of kestrand-data: a command run as a player runs it, timed, with the peak
// memory of its process; the design files of the test set renamed to make large collections,
// and the reference tables to build them with.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "data/records.h"
#include "exchange/mtf_import.h"

extern char** environ;

namespace kestrand::bench {

struct ToolRun {
  bool ok = false;     // ran and exited with 0
  double seconds = 0;  // wall-clock time from the start to the exit
};

// Runs `argv` (argv[0] a path or a name on PATH), its output and errors to the files named (or
// /dev/null), and waits for it.
inline ToolRun RunTool(const std::vector<std::string>& argv, const char* out = "/dev/null",
                       const char* err = "/dev/null") {
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, out, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, err, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ToolRun r;
  const auto start = std::chrono::steady_clock::now();
  pid_t pid;
  const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return r;
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
  }
  r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  r.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return r;
}

// The peak resident size of `argv`'s process in KiB, 0 when it cannot be measured. The process
// is started by /usr/bin/time: a child this program started itself would count this program's
// memory as its own until it has loaded the command.
inline long PeakKb(std::vector<std::string> argv) {
  char file[] = "/tmp/kestrand-peak-XXXXXX";
  const int fd = ::mkstemp(file);
  if (fd < 0) return 0;
  ::close(fd);
  argv.insert(argv.begin(), {"/usr/bin/time", "-f", "%M", "-o", file});
  long kb = 0;
  if (RunTool(argv).ok)
    if (FILE* f = std::fopen(file, "r")) {
      if (std::fscanf(f, "%ld", &kb) != 1) kb = 0;
      std::fclose(f);
    }
  ::unlink(file);
  return kb;
}

inline std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A design of the test set (four of them in turn), its model renamed to number `i`.
inline std::string Design(int i) {
  static const std::vector<std::string> designs = [] {
    std::vector<std::string> d;
    for (const char* f : {"light_biped.mtf", "assault_biped.mtf", "clan_xl_double.mtf", "quad.mtf"})
      d.push_back(ReadAll(std::string(KESTRAND_SOURCE_DIR) + "/tests/mtf/designs/" + f));
    return d;
  }();
  std::string text = designs[static_cast<size_t>(i) % designs.size()];
  size_t model = text.find('\n', text.find('\n') + 1) + 1;
  size_t end = text.find('\n', model);
  char name[16];
  std::snprintf(name, sizeof name, "N%06d", i);
  return text.replace(model, end - model, name);
}

// The reference tables of the data files in the current directory, for building designs.
inline exchange::Tables ReferenceTables() {
  for (data::DataFileInfo info : data::DataFiles())
    if (std::string(info.name) != "MECH" && !Ok(info.file().Open(OpenMode::kShared))) std::abort();
  exchange::Tables tables;
  std::string why;
  if (!tables.Load(&why)) std::abort();
  for (data::DataFileInfo info : data::DataFiles()) info.file().Close();
  return tables;
}

}  // namespace kestrand::bench
