// The mech list and the weapons list: grouped listings of whole files in the report frame. Both
// are one mechanism, a list description: the file and key, the group levels (outermost first)
// with their headers and footers, the detail line and the page sections.
#include "printing/lists.h"

#include <functional>
#include <string>
#include <vector>

#include "common/common.h"
#include "data/globals.h"
#include "data/mech_facts.h"
#include "data/records.h"
#include "printing/printing.h"
#include "printing/record_run.h"
#include "printing/report_frame.h"
#include "runtime/report.h"

namespace {
using kestrand::Err;
using kestrand::Ok;
using kestrand::Picture;
using kestrand::RecordFile;
using kestrand::Report;
using kestrand::Section;
using kestrand::printing::RecordRun;
using kestrand::printing::ReportFrame;
using kestrand::printing::ReportTarget;
using kestrand::printing::RunHooks;

// Both lists put a carriage return before each line's text and a line feed after it.
const kestrand::LineRule kListLines{"\r", "\n"};

Section Raw(const char* bytes) {
  Section s(kListLines);
  s.Raw(bytes);
  return s;
}

struct GroupLevel {
  std::string_view (*value)();  // the value whose change starts a new group
  Section header;
  Section footer;
};

struct PrintListSpec {
  RecordFile& (*file)();
  void* buffer;  // the file's record buffer
  kestrand::KeyId key;
  int page_length = 0;  // 0: pages end only at group breaks and at the end
  Section page_header = Raw("\r");
  Section page_footer = Section(kListLines);
  Section detail = Section(kListLines);
  Section end = Raw("\r");
  std::vector<GroupLevel> levels = {};
};

// Prints the list to `target`, its records read through `hooks`; the records `include` rejects
// (called with each record in the buffer) are left out. Returns kOk, or the error that stopped
// the list (a write, or a read after hooks.read_failed ran) with the last error set to it.
Err PrintList(const PrintListSpec& list, const ReportTarget& target, const RunHooks& hooks,
              const std::function<bool()>& include) {
  Err failure = Err::kOk;
  std::string why;
  auto failed = [&](Err e) {
    if (Ok(failure)) {
      failure = e;
      why = kestrand::LastErrorText();
    }
  };
  {
    // A failed read ends the list with the reason kept, then runs the caller's hook.
    RunHooks reading = hooks;
    reading.read_failed = [&] {
      failed(kestrand::LastError());
      if (hooks.read_failed) hooks.read_failed();
    };
    RecordRun run(list.file(), list.buffer, list.key, reading);
    // A report of its own starts the destination afresh; the list appends to it.
    if (Err e = kestrand::printing::StartAfresh(target); !Ok(e)) return e;
    if (!Ok(run.StartAtFirst())) return kestrand::SetLastError(failure, why);  // nothing open
    auto next = [&] {
      bool have = run.Next();
      while (have && include && !include()) have = run.Next();
      return have;
    };
    bool have = next();

    Report report;
    report.SetPageLength(list.page_length);
    report.SetPageNumber(&PAGE_NO);
    report.SetPageHeader(list.page_header);
    report.SetPageFooter(list.page_footer);
    if (Err e = target.Open(report, true); !Ok(e)) failed(e);
    auto print = [&](const Section& s) {
      if (Ok(failure))
        if (Err e = report.Print(s); !Ok(e)) failed(e);
    };
    auto new_page = [&] {
      if (Ok(failure))
        if (Err e = report.NewPage(); !Ok(e)) failed(e);
    };

    const size_t levels = list.levels.size();
    std::vector<std::string> current(levels);
    for (size_t i = 0; i < levels; ++i) {
      print(list.levels[i].header);
      current[i].assign(list.levels[i].value());
    }
    while (have && Ok(failure)) {
      print(list.detail);
      if (hooks.record_printed) hooks.record_printed();
      have = next();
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
        current[i].assign(list.levels[i].value());
      }
    }
    // A failed read has set `failure`: the list ends without its footers.
    for (size_t i = levels; i-- > 0;) print(list.levels[i].footer);
    print(list.end);
    if (report.is_open())
      if (Err e = report.Close(); !Ok(e)) failed(e);
  }
  // The report closed on the way out must not take the reason away.
  return Ok(failure) ? failure : kestrand::SetLastError(failure, why);
}

// The list through the report frame, as the menus print it.
void PrintFromMenu(const PrintListSpec& list) {
  ReportFrame frame;
  if (!frame.Begin([&list] { return list.file().Records(); })) return;
  const std::string device = RPT_DEVICE.trimmed();
  if (!Ok(PrintList(list, {device}, frame.Hooks(), {}))) frame.Failed(device);
  frame.Finish();
}

Section EmptyLine() {
  Section s(kListLines);
  s.Line();
  return s;
}

std::string_view MechTech() {
  return MEC.TECH_BASE.view();
}
std::string_view MechClass() {
  return MEC.CLASS.view();
}
std::string_view WeaponTech() {
  return WEP.TECH.view();
}

PrintListSpec MechList() {
  PrintListSpec list{.file = kestrand::data::MechFile,
                     .buffer = &MEC,
                     .key = kestrand::data::MecRecord::MECH_TONNS};
  list.page_footer.Line().Text(25, "* - Mech is Equiped With MASC.").Line().Raw("\f");

  Section tech(kListLines);
  tech.Line().Text(29, "Tech Base:").Field(40, 12, [] {
    return std::string(kestrand::data::TechBaseName(kestrand::data::IsClan(MEC)));
  });
  tech.Line();
  Section cls(kListLines);
  cls.Line().Line().Text(34, "Class").Field(40, 8, [] { return MEC.CLASS.str(); });
  cls.EmptyLines(2).Line().Text(
      0, "Mech Name               Tonnage  Class  Type  Walk  Run  Jump  HeatPoints  Armor");
  list.levels.push_back({MechTech, tech, EmptyLine()});
  list.levels.push_back({MechClass, cls, EmptyLine()});

  const Picture n2 = Picture::Number(2), n3 = Picture::Number(3);
  // The detail lines, one a record, read their fields where they stand.
  list.detail.Line()
      .Value(0, 25, [] { return MEC.MECH_NAME.view(); })
      .Figure(26, n3, [] { return MEC.TONNAGE.value(); })
      .Value(31, 8, [] { return MEC.CLASS.view(); })
      .Value(41, 4, [] { return kestrand::data::TypeShortName(MEC); })
      .Figure(48, n2, [] { return MEC.WALK.value(); })
      .Value(50, 1, []() -> std::string_view { return MEC.MASC == "Y" ? "*" : ""; })
      .Figure(53, n2, [] { return MEC.RUN.value(); })
      .Figure(59, n2, [] { return MEC.JUMP.value(); })
      .Figure(67, n2, [] { return MEC.HEAT_POINT.value(); })
      .Figure(77, n3, [] { return kestrand::data::ArmourTotal(MEC); });
  return list;
}

PrintListSpec WeaponList() {
  PrintListSpec list{.file = kestrand::data::WeaponsFile,
                     .buffer = &WEP,
                     .key = kestrand::data::WepRecord::SHORT_KEY,
                     .page_length = 59};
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
      .Value(0, 8, [] { return WEP.SHORT.view(); })
      .Value(10, 20, [] { return WEP.ITEM.view(); })
      .Figure(31, n2, [] { return WEP.HEAT.value(); })
      .Value(35, 3, [] { return WEP.DAM.view(); })
      .Value(40, 2, [] { return WEP.MIN.view(); })
      .Value(45, 5, [] { return WEP.SHRT.view(); })
      .Value(51, 5, [] { return WEP.MED.view(); })
      .Value(57, 5, [] { return WEP.LONG.view(); })
      .Figure(64, Picture::Number(4, 1), [] { return WEP.TONS.value(); })
      .Figure(71, n2, [] { return WEP.CRT.value(); })
      .Value(75, 4, [] { return WEP.AMMO.view(); });
  return list;
}

}  // namespace

void PRTMECLST() {
  PrintFromMenu(MechList());
}

void PRTWEPLST() {
  PrintFromMenu(WeaponList());
}

namespace kestrand::printing {

bool PrintMechList(const ReportSink& sink, std::function<bool()> include) {
  return Ok(PrintList(MechList(), {.destination = {}, .sink = sink}, {}, include));
}

bool PrintWeaponList(const ReportSink& sink) {
  return Ok(PrintList(WeaponList(), {.destination = {}, .sink = sink}, {}, {}));
}

}  // namespace kestrand::printing
