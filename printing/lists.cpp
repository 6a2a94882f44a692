// The mech list and the weapons list: grouped listings of whole files in the report frame. Both
// are one mechanism, a list description: the file and key, the group levels (outermost first)
// with their headers and footers, the detail line and the page sections.
#include "printing/lists.h"

#include <functional>
#include <string>
#include <vector>

#include "common/common.h"
#include "data/globals.h"
#include "data/records.h"
#include "printing/printing.h"
#include "printing/report_frame.h"
#include "runtime/report.h"

namespace {
using kestrand::Err;
using kestrand::Ok;
using kestrand::Picture;
using kestrand::RecordFile;
using kestrand::Report;
using kestrand::Section;
using kestrand::printing::ReportFrame;

// Both lists put a carriage return before each line's text and a line feed after it.
const kestrand::LineRule kListLines{"\r", "\n"};

struct GroupLevel {
  std::string (*value)();  // the value whose change starts a new group
  Section header;
  Section footer;
};

struct ListDescription {
  RecordFile* file;
  kestrand::KeyId key;
  int page_length;  // 0: pages end only at group breaks and at the end
  Section page_header;
  Section page_footer;
  Section detail;
  Section end;
  std::vector<GroupLevel> levels;
};

// Where a list's bytes go and what is done as its records are read: the report frame (the
// destination window, progress and Ctrl-Esc) or a caller's sink.
struct ListTarget {
  // Opens a report on the destination; `more` when it continues what was printed before.
  std::function<bool(Report& report, bool more)> open;
  // A record was read; false ends the list there.
  std::function<bool()> record_read;
  std::function<void()> record_printed;
  // Whether the record just read is listed (all of them when empty).
  std::function<bool()> include;
};

enum class ListEnd { kDone, kWriteFailed, kReadFailed };

// How a list ended; for a file that could not be read, the error as the read left it (the
// reports closed since then have set the last error again).
struct ListResult {
  ListEnd end = ListEnd::kDone;
  Err error = Err::kOk;
  std::string text;
};

// Reads the next listed record. False at the end of the file, when the user ended the report,
// or when the file could not be read (`failure` set).
bool ReadNext(RecordFile& file, const ListTarget& target, ListResult& failure) {
  while (true) {
    Err e = file.Next();
    if (e == Err::kNoRecord) return false;
    if (!Ok(e)) {
      failure = {ListEnd::kReadFailed, e, kestrand::LastErrorText()};
      return false;
    }
    if (!target.record_read()) return false;
    if (!target.include || target.include()) return true;
  }
}

ListResult PrintList(const ListDescription& list, const ListTarget& target) {
  const ListResult write_failed{ListEnd::kWriteFailed, Err::kOk, {}};
  RecordFile& file = *list.file;
  {
    // A report of its own starts the destination afresh.
    Report start;
    Section cr(kListLines);
    cr.Raw("\r");
    if (!target.open(start, false)) return write_failed;
    if (!Ok(start.Print(cr)) || !Ok(start.Close())) return write_failed;
  }

  file.ClearBuffer();
  file.SetKeyLowest(list.key);
  ListResult result;
  if (Err e = file.SetKey(list.key); !Ok(e))
    return {ListEnd::kReadFailed, e, kestrand::LastErrorText()};
  bool have = ReadNext(file, target, result);

  Report report;
  report.SetPageLength(list.page_length);
  report.SetPageNumber(&PAGE_NO);
  report.SetPageHeader(list.page_header);
  report.SetPageFooter(list.page_footer);
  if (!target.open(report, true)) return write_failed;
  bool ok = true;
  auto print = [&](const Section& s) {
    if (ok && !Ok(report.Print(s))) ok = false;
  };
  auto new_page = [&] {
    if (ok && !Ok(report.NewPage())) ok = false;
  };

  const size_t levels = list.levels.size();
  std::vector<std::string> current(levels);
  for (size_t i = 0; i < levels; ++i) {
    print(list.levels[i].header);
    current[i] = list.levels[i].value();
  }
  while (have && ok) {
    print(list.detail);
    target.record_printed();
    have = ReadNext(file, target, result);
    if (!have) break;
    size_t changed = levels;
    for (size_t i = 0; i < levels && changed == levels; ++i)
      if (list.levels[i].value() != current[i]) changed = i;
    if (changed == levels) continue;
    // Close the groups from the innermost out to the one that changed, each on its own page
    // end, then open them again for the new record.
    for (size_t i = levels; i-- > changed;) {
      print(list.levels[i].footer);
      new_page();
    }
    for (size_t i = changed; i < levels; ++i) {
      print(list.levels[i].header);
      current[i] = list.levels[i].value();
    }
  }
  if (result.end == ListEnd::kReadFailed) return result;
  for (size_t i = levels; i-- > 0;) print(list.levels[i].footer);
  print(list.end);
  if (!Ok(report.Close())) ok = false;
  return ok ? result : write_failed;
}

// The list through the report frame, as the menus print it.
void RunList(const ListDescription& list) {
  ReportFrame frame;
  if (!frame.Begin(list.file->Records())) return;
  frame.ShowBuildingIndex();
  std::string device = RPT_DEVICE.trimmed();
  const std::string more = device.empty() || device.front() != '+' ? "+" + device : device;
  ListTarget target{
      .open =
          [&](Report& report, bool continued) {
            if (continued) RPT_DEVICE = more;
            return frame.OpenReport(report, continued ? more : device);
          },
      .record_read = [&] { return frame.RecordRead(); },
      .record_printed = [&] { frame.RecordPrinted(); },
      .include = {},
  };
  ListResult result = PrintList(list, target);
  RPT_DEVICE = device;
  if (result.end == ListEnd::kReadFailed) {
    kestrand::SetLastError(result.error, result.text);
    CHKERR();
  }
  if (result.end == ListEnd::kWriteFailed) frame.Failed(device);
  frame.Finish();
}

// The list straight to a sink.
bool SinkList(const ListDescription& list, const kestrand::ReportSink& sink,
              std::function<bool()> include) {
  ListTarget target{
      .open = [&](Report& report, bool) { return Ok(report.OpenSink(sink)); },
      .record_read = [] { return true; },
      .record_printed = [] {},
      .include = std::move(include),
  };
  ListResult result = PrintList(list, target);
  if (result.end == ListEnd::kReadFailed) kestrand::SetLastError(result.error, result.text);
  return result.end == ListEnd::kDone;
}

Section Raw(const char* bytes) {
  Section s(kListLines);
  s.Raw(bytes);
  return s;
}

Section EmptyLine() {
  Section s(kListLines);
  s.Line();
  return s;
}

std::string MechTech() {
  return MEC.TECH_BASE.str();
}
std::string MechClass() {
  return MEC.CLASS.str();
}
std::string WeaponTech() {
  return WEP.TECH.str();
}

ListDescription MechList() {
  ListDescription list{&kestrand::data::MechFile(),
                       kestrand::data::MecRecord::MECH_TONNS,
                       0,
                       Raw("\r"),
                       Section(kListLines),
                       Section(kListLines),
                       Raw("\r"),
                       {}};
  list.page_footer.Line().Text(25, "* - Mech is Equiped With MASC.").Line().Raw("\f");

  Section tech(kListLines);
  tech.Line().Text(29, "Tech Base:").Field(40, 12, [] {
    return MEC.TECH_BASE == "I" ? "Inner Sphere" : "Clan";
  });
  tech.Line();
  Section cls(kListLines);
  cls.Line().Line().Text(34, "Class").Field(40, 8, [] { return MEC.CLASS.str(); });
  cls.EmptyLines(2).Line().Text(
      0, "Mech Name               Tonnage  Class  Type  Walk  Run  Jump  HeatPoints  Armor");
  list.levels.push_back({MechTech, tech, EmptyLine()});
  list.levels.push_back({MechClass, cls, EmptyLine()});

  const Picture n2 = Picture::Number(2), n3 = Picture::Number(3);
  list.detail.Line()
      .Field(0, 25, [] { return MEC.MECH_NAME.str(); })
      .Number(26, n3, [] { return MEC.TONNAGE.value(); })
      .Field(31, 8, [] { return MEC.CLASS.str(); })
      .Field(41, 4, [] { return MEC.MEC_TYPE == "N"   ? "Std"
                                : MEC.MEC_TYPE == "Q" ? "Quad"
                                                      : ""; })
      .Number(48, n2, [] { return MEC.WALK.value(); })
      .Field(50, 1, [] { return MEC.MASC == "Y" ? "*" : ""; })
      .Number(53, n2, [] { return MEC.RUN.value(); })
      .Number(59, n2, [] { return MEC.JUMP.value(); })
      .Number(67, n2, [] { return MEC.HEAT_POINT.value(); })
      .Number(77, n3, [] {
        return MEC.A_HEAD + MEC.A_LTF + MEC.A_LTR + MEC.A_RTF + MEC.A_RTR + MEC.A_CTF + MEC.A_CTR +
               MEC.A_RA + MEC.A_RL + MEC.A_LA + MEC.A_LL;
      });
  return list;
}

ListDescription WeaponList() {
  ListDescription list{&kestrand::data::WeaponsFile(),
                       kestrand::data::WepRecord::SHORT_KEY,
                       59,
                       Raw("\r"),
                       Section(kListLines),
                       Section(kListLines),
                       Raw("\r"),
                       {}};
  list.page_footer.Line().Raw("\f");

  Section tech(kListLines);
  tech.EmptyLines(2).Line().Text(28, "Tech Base:").Field(39, 15, [] {
    return WEP.TECH == "I" ? "Inner Shpere" : "Clan";
  });
  tech.EmptyLines(2)
      .Line()
      .Text(0, "Short     Item                Heat Dam. Min  S.R.   M.R.  L.R.  Tons  Crt. Ammo")
      .Line()
      .Text(0, std::string(79, '-'));
  list.levels.push_back({WeaponTech, tech, EmptyLine()});

  const Picture n2 = Picture::Number(2);
  list.detail.Line()
      .Field(0, 8, [] { return WEP.SHORT.str(); })
      .Field(10, 20, [] { return WEP.ITEM.str(); })
      .Number(31, n2, [] { return WEP.HEAT.value(); })
      .Field(35, 3, [] { return WEP.DAM.str(); })
      .Field(40, 2, [] { return WEP.MIN.str(); })
      .Field(45, 5, [] { return WEP.SHRT.str(); })
      .Field(51, 5, [] { return WEP.MED.str(); })
      .Field(57, 5, [] { return WEP.LONG.str(); })
      .Number(64, Picture::Number(4, 1), [] { return WEP.TONS.value(); })
      .Number(71, n2, [] { return WEP.CRT.value(); })
      .Field(75, 4, [] { return WEP.AMMO.str(); });
  return list;
}

}  // namespace

void PRTMECLST() {
  RunList(MechList());
}

void PRTWEPLST() {
  RunList(WeaponList());
}

namespace kestrand::printing {

bool PrintMechList(const ReportSink& sink, std::function<bool()> include) {
  return SinkList(MechList(), sink, std::move(include));
}

bool PrintWeaponList(const ReportSink& sink) {
  return SinkList(WeaponList(), sink, {});
}

}  // namespace kestrand::printing
