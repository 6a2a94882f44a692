// Running a program with its output captured.
#include "tests/support/run_program.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include "tests/support/files.h"

// Spawns a program with its output redirected to files, waits for it and reads the files back
// afterwards, so much output can't block it as a full pipe would.
extern char** environ;

namespace kestrand::testing {

ProgramRun RunProgram(std::vector<std::string> args, const std::string& log_dir, bool capture_out) {
  std::vector<char*> argv;
  // The pointers refer into args, which is taken by value and so stays alive and writable until
  // the return.
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const std::string out_path = log_dir + "/stdout", err_path = log_dir + "/stderr";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (capture_out)
    posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
  posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  ProgramRun run;
  pid_t pid;
  int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return run;
  int status = 0;
  waitpid(pid, &status, 0);
  if (capture_out) run.out = ReadAll(out_path);
  run.err = ReadAll(err_path);
  // An exit with 3 gives 3; an end by a signal gives -1.
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

}  // namespace kestrand::testing
