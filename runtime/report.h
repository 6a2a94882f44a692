// Reports, all of them at once: sections, outputs and destination names, the printer spooler,
// paged reports and the temporary files reports and the viewer share.
#pragma once

#include "runtime/report_output.h"
#include "runtime/report_pages.h"
#include "runtime/report_section.h"
#include "runtime/report_spooler.h"
#include "runtime/temp_file.h"
