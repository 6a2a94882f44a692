// The destination window: printer port, screen or a disk file, and the cancelled banner that
// follows a report the user ended early.
#include <optional>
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
#include "ui/form_pattern.h"
#include "ui/list_pattern.h"
#include "ui/palette.h"

namespace kestrand::printing {
namespace {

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

// The window and its fixed texts.
constexpr screen::WindowSpec kWindow{.rows = 6,
                                     .cols = 48,
                                     .attr = ui::kDialogAttr,
                                     .frame = screen::Frame::kDouble,
                                     .shadow = true};
const ui::Decoration& FixedTexts() {
  static const ui::Decoration texts{
      .texts = {{1, 3, " Please choose a destination for the report "},
                {3, 5, "Destination:"},
                {4, 7, "Name"},
                {4, 16, ":"}}};
  return texts;
}

// Why a typed file name is refused, or "" when the report may go there: a data file's name; "+"
// before a PDF or HTML name; a name the destination cannot hold whole (the report would go to
// another file than the one typed); a name that is a link, directory, device, FIFO or an open data
// file under another name (the report must never write through it).
std::string FileRefusal(const std::string& file) {
  if (RefusedName(file)) return "Cannot be end with \".DAT\"";
  // A PDF or HTML document is whole or nothing: pages cannot be added at its end.
  if (!Clip(file).empty() && Clip(file).front() == '+' &&
      kestrand::FormatOfName(Clip(file)) != kestrand::PageFormat::kText)
    return "Cannot add to a PDF or HTML";
  if (Clip(file).size() > kDeviceChars)
    return "Name longer than " + std::to_string(kDeviceChars) + " characters";
  if (!kestrand::Ok(kestrand::CheckReportTarget(Clip(file)))) return kestrand::LastErrorText();
  return "";
}

// The fields of the window, as the form numbers them.
enum Field : int { kFirst = 1, kDest, kPort, kFile, kBegin };

void ChooseDestination(uint8_t& TO_SCREEN) {
  std::string dest, port, file;
  TO_SCREEN = 0;

  auto show_port_area = [&](screen::Window& w, bool ports) {
    w.Enable(kFile, false);
    w.Enable(kPort, ports);
    w.Blank(4, kDestCol, 1, kFileCols);  // the file name's place
    w.SetItems(kPort, PortItems(ports));
    port.clear();
  };
  auto show_file_area = [&](screen::Window& w) {
    w.Enable(kPort, false);
    w.SetItems(kPort, PortItems(false));
    w.Enable(kFile, true);
    port.clear();
    w.Display(kFile);
  };

  const ui::FormSpec form{
      .window = kWindow,
      .decoration = FixedTexts(),
      .message_row = 2,
      .message_col = 10,
      .message_width = 30,
      .message_attr = ui::kDialogAttr,
      .fields =
          {
              {.kind = ui::FieldKind::kInvisible},
              {.kind = ui::FieldKind::kMenu,
               .var = screen::Bind(dest),
               .items = {{3, 26, "Printer"}, {3, 34, "Screen"}, {3, 41, "Disk"}},
               .check =
                   [&](ui::Form& f) {
                     screen::Window& w = f.window();
                     w.Text(3, kDestCol, Pad(dest, 7));
                     if (Clip(dest) == "Printer") {
                       file.clear();
                       show_port_area(w, true);
                       return ui::Go::Field(kPort);
                     }
                     if (Clip(dest) == "Screen") {
                       file.clear();
                       show_port_area(w, false);
                       w.Display(kFile);
                       TO_SCREEN = 1;
                       RPT_DEVICE = "CON";
                       return ui::Go::Field(kBegin);
                     }
                     TO_SCREEN = 0;
                     show_file_area(w);
                     return ui::Go::Field(kFile);
                   }},
              {.kind = ui::FieldKind::kMenu,
               .var = screen::Bind(port),
               .items = PortItems(false),
               .check =
                   [&](ui::Form& f) {
                     if (Clip(port).empty()) port = "LPT1";
                     RPT_DEVICE = Clip(port);
                     f.window().Text(4, kDestCol, Pad(port, 4));
                     return ui::Go::Field(kBegin);
                   },
               .enabled = false},
              {.kind = ui::FieldKind::kEntry,
               .row = 4,
               .col = kDestCol,
               .pic = Picture::Text(kFileChars, true),
               .var = screen::Bind(file),
               .shown_width = kFileCols,
               .check =
                   [&](ui::Form&) {
                     if (std::string refusal = FileRefusal(file); !refusal.empty())
                       return ui::Go::Refuse(refusal);
                     RPT_DEVICE = Clip(file);
                     return ui::Go::Field(kBegin);
                   },
               .enabled = false},
              {.kind = ui::FieldKind::kPause,
               .row = 5,
               .col = 14,
               .prompt = "Press <Enter> to begin",
               .check =
                   [](ui::Form& f) {
                     if (f.key() != keys::kEnter && f.key() != keys::kCtrlEnter)
                       return ui::Go::Refuse();
                     ACTION = 0;
                     return ui::Go::Close();
                   }},
          },
      .start = kDest,
      .alerts = {{keys::kCtrlEsc, [](ui::Form&) { return ui::Go::Close(); }},
                 {keys::kTab, [](ui::Form&) { return std::optional<ui::Go>(); }},
                 {keys::kEsc, [](ui::Form&) { return ui::Go::Close(); }}},
      .leave = ui::LeavePolicy::kBackOut,
      .on_key =
          [](ui::Form& f, int) {
            MESSAGE.clear();
            f.ShowMessage();
          },
      .action_message = false,
  };
  ui::RunForm(form);
}

void ShowCancel() {
  kestrand::ReportOutput out;
  if (!kestrand::Ok(out.Open(kestrand::Appending(RPT_DEVICE.trimmed())))) CHKERR();
  for (const char* line :
       {"**********************", "*  REPORT CANCELLED  *", "**********************", "\f"}) {
    (void)out.Write(std::string(line) + "\r\n");
    CHKERR();
  }
  (void)out.Close();
}

}  // namespace
}  // namespace kestrand::printing

void GETDEVICE_(uint8_t& TO_SCREEN) {
  kestrand::printing::ChooseDestination(TO_SCREEN);
}
void SHOWCANCEL_() {
  kestrand::printing::ShowCancel();
}
