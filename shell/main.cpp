// The program's entry point: installs the terminal and hands over to KESTRAND.
#include <cstdio>

#include "runtime/program.h"
#include "runtime/screen.h"
#include "runtime/terminal.h"
#include "shell/shell.h"

int main() {
  if (kestrand::screen::GetBackend() == nullptr) {
    auto backend = kestrand::terminal::Open();
    if (!backend) {
      std::fputs("kestrand: needs a terminal: standard input and output must be one\n", stderr);
      return 1;
    }
    kestrand::screen::SetBackend(std::move(backend));
  }
  KESTRAND();
  kestrand::EndNormally(0);
}
