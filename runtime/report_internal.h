// What the report sources share: the printer jobs held per port and where a port's device is.
// Only runtime/report*.cpp and runtime/temp_file.cpp include it.
#pragma once

#include <array>
#include <string>

#include "runtime/temp_file.h"

namespace kestrand::report_internal {

// A printer job not yet handed to the spooler, one per port.
struct HeldJob {
  TempFile spool;
};
std::array<HeldJob, 4>& HeldJobs();

// The device file of printer port `port` (1-4) as the printer setup names it.
std::string DevicePath(int port);

// Makes the table of the live temporary files now, so that whatever is made after it is gone
// before it at program end.
void MakeTempFileTable();

}  // namespace kestrand::report_internal
