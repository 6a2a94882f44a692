// The program's entry point: everything happens in KESTRAND.
#include "runtime/program.h"
#include "shell/shell.h"

int main() {
  KESTRAND();
  kestrand::EndNormally(0);
}
