// The printer spooler: where the printer ports lead, and the delivery of the printer jobs a
// report left held.
#pragma once

#include <string>
#include <vector>

#include "runtime/errors.h"

namespace kestrand {

// Hands every held printer job to the spooler. kOk when all went (or none was held); otherwise
// kNoDevice, and `why` (when given) names the port and the file that keeps the job.
[[nodiscard]] Err DeliverPrinterJobs(std::string* why = nullptr);

// Where the printer ports lead; tests point them elsewhere.
struct Spooler {
  std::vector<std::string> argv;  // the command; the job comes on its standard input
  std::string queue_option;       // for LPT2-4: this option and "LPTn" are added
};
struct PrinterSetup {
  // The device of port n (1-4): the pattern with "%d" replaced by n - 1.
  std::string device_pattern = "/dev/lp%d";
  std::vector<Spooler> spoolers = {{{"lp", "-s"}, "-d"}, {{"lpr"}, "-P"}};
};
void SetPrinterSetup(PrinterSetup setup);
const PrinterSetup& GetPrinterSetup();

}  // namespace kestrand
