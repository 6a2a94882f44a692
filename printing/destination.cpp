// The destination window: printer port, screen or a disk file, and the cancelled banner that
// follows a report the user ended early.
#include <string>
#include <string_view>

#include "common/common.h"
#include "data/globals.h"
#include "printing/printing.h"
#include "runtime/keys.h"
#include "runtime/page_writer.h"
#include "runtime/program.h"
#include "runtime/report.h"
#include "runtime/screen.h"

namespace {
using kestrand::Centre;
using kestrand::Clip;
using kestrand::Pad;
using kestrand::Picture;
using kestrand::Upper;
namespace keys = kestrand::keys;
namespace screen = kestrand::screen;

constexpr uint8_t kWindowAttr = 0x1F;  // white on blue
constexpr int kDestCol = 17;
constexpr int kFileChars = 80;  // a typed name may be longer than RPT_DEVICE keeps
constexpr int kFileCols = 28;
constexpr size_t kDeviceChars = decltype(RPT_DEVICE)::kSize;

std::vector<screen::MenuItem> PortItems(bool shown) {
  std::vector<screen::MenuItem> items;
  const int cols[] = {26, 31, 36, 41};
  for (int i = 0; i < 4; ++i)
    items.push_back({4, cols[i], shown ? "LPT" + std::to_string(i + 1) : std::string("    ")});
  return items;
}

bool EndsWithDat(std::string_view name) {
  std::string n = Upper(Clip(name));
  return n.size() >= 4 && n.compare(n.size() - 4, 4, ".DAT") == 0;
}

// The name refused because it could replace one of the program's data files: the name as typed,
// or what is left of it once cut to RPT_DEVICE's length (the name the report would really use).
bool RefusedName(const std::string& name) {
  return EndsWithDat(name) || EndsWithDat(decltype(RPT_DEVICE)::Of(name).view());
}

}  // namespace

void GETDEVICE_(uint8_t& TO_SCREEN) {
  screen::WindowSpec shape;
  shape.rows = 6;
  shape.cols = 48;
  shape.attr = kWindowAttr;
  shape.frame = screen::Frame::kDouble;
  shape.shadow = true;
  screen::Window w(shape);
  w.Text(1, 3, " Please choose a destination for the report ");
  w.Text(3, 5, "Destination:");
  w.Text(4, 7, "Name");
  w.Text(4, 16, ":");

  std::string dest, port, file;
  TO_SCREEN = 0;

  const int kHidden = w.AddInvisible();
  const int kMessage =
      w.AddDisplay(2, 10, Picture::Text(30), {[] { return Centre(MESSAGE.trimmed(), 30); }, {}});
  const int kDest =
      w.AddMenu({{3, 26, "Printer"}, {3, 34, "Screen"}, {3, 41, "Disk"}}, screen::Bind(dest));
  const int kPort = w.AddMenu(PortItems(false), screen::Bind(port));
  const int kFile = w.AddEntry(4, kDestCol, Picture::Text(kFileChars, true), screen::Bind(file), 0,
                               0, screen::Align::kLeft, kFileCols);
  const int kBegin = w.AddPause(5, 14, "Press <Enter> to begin");
  w.Enable(kPort, false);
  w.Enable(kFile, false);
  w.Alert(keys::kCtrlEnter);
  w.Alert(keys::kCtrlEsc);
  w.Alert(keys::kTab);
  w.Alert(keys::kEsc);
  w.OnKey([&](int) {
    MESSAGE.clear();
    w.Display(kMessage);
  });

  auto show_port_area = [&](bool ports) {
    w.Enable(kFile, false);
    w.Enable(kPort, ports);
    w.Blank(4, kDestCol, 1, kFileCols);  // the file name's place
    w.SetItems(kPort, PortItems(ports));
    port.clear();
  };
  auto show_file_area = [&] {
    w.Enable(kPort, false);
    w.SetItems(kPort, PortItems(false));
    w.Enable(kFile, true);
    port.clear();
    w.Display(kFile);
  };

  w.Select(kDest);
  bool passing = false;  // a Ctrl-Enter pass goes on through the fields we select
  for (;;) {
    if (passing) w.SelectAll();
    int field = w.Accept();
    int key = screen::LastKey();
    if (key == keys::kCtrlEsc || key == keys::kEsc || field == kHidden) break;
    passing = key == keys::kCtrlEnter;
    if (field == kDest) {
      w.Text(3, kDestCol, Pad(dest, 7));
      if (Clip(dest) == "Printer") {
        file.clear();
        show_port_area(true);
        w.Select(kPort);
      } else if (Clip(dest) == "Screen") {
        file.clear();
        show_port_area(false);
        w.Display(kFile);
        TO_SCREEN = 1;
        RPT_DEVICE = "CON";
        w.Select(kBegin);
      } else {
        TO_SCREEN = 0;
        show_file_area();
        w.Select(kFile);
      }
    } else if (field == kPort) {
      if (Clip(port).empty()) port = "LPT1";
      RPT_DEVICE = Clip(port);
      w.Text(4, kDestCol, Pad(port, 4));
      w.Select(kBegin);
    } else if (field == kFile) {
      // Refused: a data file's name; "+" before a PDF or HTML name; a name the destination cannot
      // hold whole (the report would
      // go to another file than the one typed); a name that is a link, directory, device, FIFO or
      // an open data file under another name (the report must never write through it).
      std::string refusal;
      if (RefusedName(file)) {
        refusal = "Cannot be end with \".DAT\"";
      } else if (!Clip(file).empty() && Clip(file).front() == '+' &&
                 kestrand::FormatOfName(Clip(file)) != kestrand::PageFormat::kText) {
        // A PDF or HTML document is whole or nothing: pages cannot be added at its end.
        refusal = "Cannot add to a PDF or HTML";
      } else if (Clip(file).size() > kDeviceChars) {
        refusal = "Name longer than " + std::to_string(kDeviceChars) + " characters";
      } else if (!kestrand::Ok(kestrand::CheckReportTarget(Clip(file)))) {
        refusal = kestrand::LastErrorText();
      }
      if (!refusal.empty()) {
        MESSAGE = refusal;
        screen::Beep();
        passing = false;
        w.Select(kFile);
      } else {
        RPT_DEVICE = Clip(file);
        w.Select(kBegin);
      }
    } else if (field == kBegin) {
      if (key == keys::kEnter || key == keys::kCtrlEnter) {
        ACTION = 0;
        break;
      }
      screen::Beep();
      passing = false;
      w.Select(kBegin);
    }
    w.Display(kMessage);
  }
  MESSAGE.clear();
}

void SHOWCANCEL_() {
  kestrand::ReportOutput out;
  if (!kestrand::Ok(out.Open(kestrand::Appending(RPT_DEVICE.trimmed())))) CHKERR();
  for (const char* line :
       {"**********************", "*  REPORT CANCELLED  *", "**********************", "\f"}) {
    (void)out.Write(std::string(line) + "\r\n");
    CHKERR();
  }
  (void)out.Close();
}
