// The sheet printer: lays a description out for a mech kind once, fills it from the mech buffer
// and the reference records, and runs it over the mechs with the chosen key fields.
#include "printing/sheet_layout.h"

#include <algorithm>
#include <cassert>
#include <map>
#include <utility>

#include "data/globals.h"
#include "data/records.h"
#include "runtime/cp437.h"
#include "runtime/program.h"
#include "runtime/report.h"

namespace kestrand::printing {
namespace {

constexpr char kEmptyBox = '\xFE';
constexpr char kPoint = 'O';

const SheetVariant* VariantOf(const SheetSpec& d, const data::MechKind& kind) {
  for (const SheetVariant& v : d.variants)
    if (v.type == kind.type) return &v;
  return nullptr;
}

void Overlay(std::string& line, int col, std::string_view text) {
  const size_t at = static_cast<size_t>(col);
  if (line.size() < at + text.size()) line.resize(at + text.size(), ' ');
  line.replace(at, text.size(), text);
}

// The blank sheet and its line starts: a line is as wide as the canvas the values would make
// of it when written over its text one by one.
void LayBlank(SheetLayout& l) {
  std::vector<size_t> widths;
  for (const std::string& line : l.lines) widths.push_back(line.size());
  auto reach = [&](SheetLayout::Place at, int width) {
    size_t& w = widths[static_cast<size_t>(at.line)];
    w = std::max(w, static_cast<size_t>(at.col + width));
  };
  for (const SheetLayout::Field& f : l.fields) reach(f.at, f.pic.width);
  for (const SheetLayout::Box& b : l.boxes)
    for (SheetLayout::Place at : b.cells) reach(at, 1);
  for (const SheetLayout::Slot& s : l.slots)
    reach(s.at, std::min(static_cast<int>(data::Slot::kSize), l.slot_width));
  for (const SheetLayout::WeaponCell& w : l.weapons) reach(w.at, w.column->pic.width);

  for (size_t i = 0; i < l.lines.size(); ++i) {
    if (widths[i] > 0) l.blank += l.format.before_text;
    l.starts.push_back(l.blank.size());
    l.blank += l.lines[i];
    l.blank.resize(l.starts.back() + widths[i], ' ');
    l.blank += i + 1 == l.lines.size() ? l.format.last_end : l.format.line_end;
  }
  // A sheet has hundreds of boxes: each is found at once.
  for (SheetLayout::Box& b : l.boxes)
    for (SheetLayout::Place at : b.cells)
      b.offsets.push_back(l.starts[static_cast<size_t>(at.line)] + static_cast<size_t>(at.col));
}

SheetLayout Compose(const SheetSpec& d, const data::MechKind& kind) {
  const SheetVariant* variant = VariantOf(d, kind);
  const std::vector<SheetEdit> no_edits;
  const std::vector<SheetEdit>& edits = variant != nullptr ? variant->edits : no_edits;
  const int count = static_cast<int>(d.lines.size());

  std::vector<std::string> text;
  for (std::string_view l : d.lines) text.push_back(Utf8ToCp437(l));
  std::vector<bool> dropped(static_cast<size_t>(count), false);
  std::vector<std::vector<std::string>> inserted(static_cast<size_t>(count) + 1);
  for (const SheetEdit& e : edits) {
    assert(e.line >= 0 && e.line <= count && (e.op == SheetEdit::kInsert || e.line < count));
    const auto at = static_cast<size_t>(e.line);
    switch (e.op) {
      case SheetEdit::kInsert:
        inserted[at].push_back(Utf8ToCp437(e.text));
        break;
      case SheetEdit::kReplace:
        text[at] = Utf8ToCp437(e.text);
        break;
      case SheetEdit::kDrop:
        dropped[at] = true;
        break;
      case SheetEdit::kOverlay:
        Overlay(text[at], e.col, Utf8ToCp437(e.text));
        break;
      case SheetEdit::kMoveField:
        break;
    }
  }

  SheetLayout l;
  l.kind = &kind;
  l.format = d.format;
  l.report = variant != nullptr && variant->replaces_report ? variant->report : d.report;
  l.look_ups = d.look_ups;
  l.slot_width = d.slots.width;
  for (int i = 0; i <= count; ++i) {
    for (std::string& extra : inserted[static_cast<size_t>(i)]) l.lines.push_back(extra);
    if (i == count) break;
    const auto at = static_cast<size_t>(i);
    l.line_of.push_back(dropped[at] ? -1 : static_cast<int>(l.lines.size()));
    if (!dropped[at]) l.lines.push_back(std::move(text[at]));
  }
  auto line_of = [&](int line) {
    assert(line >= 0 && line < count);
    return l.line_of[static_cast<size_t>(line)];
  };

  for (const SheetField& f : d.fields) {
    if (f.exists != nullptr && !f.exists(kind)) continue;
    const int line = line_of(f.line);
    if (line < 0) continue;
    int col = f.col;
    for (const SheetEdit& e : edits)
      if (e.op == SheetEdit::kMoveField && e.line == f.line && e.col == f.col) col = e.to_col;
    l.fields.push_back({{line, col}, f.pic, f.text, f.number});
  }

  for (const BoxDiagram& b : d.boxes) {
    SheetLayout::Box box{b.count, {}};
    for (const CellBlock& c : b.cells) {
      const int outer = c.by_column ? c.last_col - c.first_col : c.last_line - c.first_line;
      const int inner = c.by_column ? c.last_line - c.first_line : c.last_col - c.first_col;
      for (int o = 0; o <= outer; ++o) {
        for (int i = 0; i <= inner; ++i) {
          const int std_line = c.first_line + (c.by_column ? i : o);
          const int col = c.first_col + (c.by_column ? o : i);
          const int line = line_of(std_line);
          if (line >= 0) box.cells.push_back({line, col});
        }
      }
    }
    l.boxes.push_back(std::move(box));
  }

  for (const SlotRow& r : d.slots.rows) {
    const int line = line_of(r.line);
    if (line < 0) continue;
    data::MecRecord any;
    const int size = data::MechSlots(any, static_cast<int>(r.location)).size;
    for (size_t i = 0; i < d.slots.cols.size(); ++i) {
      const int slot = r.first_slot + static_cast<int>(i);
      if (slot >= 1 && slot <= size) l.slots.push_back({{line, d.slots.cols[i]}, r.location, slot});
    }
  }

  const WeaponTable& table =
      variant != nullptr && variant->replaces_weapons ? variant->weapons : d.weapons;
  if (!table.columns.empty()) {
    const int rows = table.rows > 0 ? table.rows : kind.weapon_entries;
    for (int k = 1; k <= kind.weapon_entries; ++k) {
      const auto block = static_cast<size_t>((k - 1) / rows);
      assert(block < table.blocks.size());
      const int line = line_of(table.first_line + (k - 1) % rows);
      if (line < 0 || block >= table.blocks.size()) continue;
      for (const WeaponColumn& c : table.columns)
        l.weapons.push_back({{line, table.blocks[block] + c.col}, k, &c});
    }
  }
  LayBlank(l);
  return l;
}

void LookUpInternal(SheetReads& reads) {
  RecordFile& file = data::InternalFile();
  INT.TOT_TONS = MEC.TONNAGE.value();
  reads.Read(file, &INT, data::IntRecord::INT_TONNS,
             [&] { return file.Get(data::IntRecord::INT_TONNS); });
}

void LookUpEngine(SheetReads& reads) {
  RecordFile& file = data::EnginesFile();
  ENG.RATEING = MEC.ENGINE.value();
  reads.Read(file, &ENG, data::EngRecord::POWER, [&] { return file.Get(data::EngRecord::POWER); });
}

// The weapons record of the mech's tech base with the short name of weapon k, whatever its last
// key component; a miss clears the buffer.
bool LookUpWeapon(int k, SheetReads& reads) {
  const String<8>& name = data::MechWeapon(MEC, k).weapon;
  RecordFile& file = data::WeaponsFile();
  file.SetKeyLowest(data::WepRecord::SHORT_KEY);
  WEP.TECH = MEC.TECH_BASE;
  WEP.SHORT = name;
  return reads.Read(file, &WEP, data::WepRecord::SHORT_KEY, [&] {
    Err e = file.SetKey(data::WepRecord::SHORT_KEY);
    if (Ok(e)) e = file.Next();
    if (e == Err::kNoRecord || (Ok(e) && !(WEP.TECH == MEC.TECH_BASE && WEP.SHORT == name)))
      return Err::kRecordNotFound;
    return e;
  });
}

// Where a value goes in the blank sheet: at a place the layout made room for.
char* At(const SheetLayout& l, std::string& sheet, SheetLayout::Place at) {
  return sheet.data() + l.starts[static_cast<size_t>(at.line)] + static_cast<size_t>(at.col);
}

// Writes `text` over the blank sheet.
void Put(const SheetLayout& l, std::string& sheet, SheetLayout::Place at, std::string_view text) {
  std::copy(text.begin(), text.end(), At(l, sheet, at));
}

}  // namespace

const SheetLayout& LayoutFor(const SheetSpec& d, const data::MechKind& kind) {
  static std::map<std::pair<const SheetSpec*, char>, SheetLayout> laid_out;
  auto key = std::make_pair(&d, kind.type);
  auto it = laid_out.find(key);
  if (it == laid_out.end()) it = laid_out.emplace(key, Compose(d, kind)).first;
  return it->second;
}

bool SheetReads::Read(RecordFile& file, void* buffer, KeyId key, const std::function<Err()>& read) {
  auto* bytes = static_cast<char*>(buffer);
  const RecordLayout& layout = file.layout();
  const RecordFile* which = &file;
  probe_.assign(reinterpret_cast<const char*>(&which), sizeof which);
  for (int c : layout.keys[static_cast<size_t>(key)].components) {
    const FieldInfo& f = layout.fields[static_cast<size_t>(c)];
    probe_.append(bytes + f.offset, static_cast<size_t>(f.size) * f.count);
  }
  if (auto it = seen_.find(probe_); it != seen_.end()) {
    if (it->second)
      it->second->copy(bytes, layout.length);
    else
      file.ClearBuffer();
    return it->second.has_value();
  }
  const Err e = read();
  if (Ok(e)) {
    seen_.emplace(probe_, std::string(bytes, layout.length));
    return true;
  }
  file.ClearBuffer();
  // An error is not kept: the next sheet reads again.
  if (e == Err::kRecordNotFound) seen_.emplace(probe_, std::nullopt);
  return false;
}

std::string FillSheet(const SheetLayout& l, SheetReads* reads) {
  std::string sheet;
  FillSheet(l, sheet, reads);
  return sheet;
}

void FillSheet(const SheetLayout& l, std::string& sheet, SheetReads* reads) {
  SheetReads own;
  SheetReads& read = reads != nullptr ? *reads : own;
  const data::MechKind& kind = *l.kind;
  if (l.look_ups.internal) LookUpInternal(read);
  if (l.look_ups.engine) LookUpEngine(read);

  sheet.assign(l.blank);
  for (const SheetLayout::Field& f : l.fields) {
    if (f.text != nullptr)
      f.pic.FormatInto(At(l, sheet, f.at), f.text(kind));
    else
      f.pic.FormatInto(At(l, sheet, f.at), f.number(kind));
  }
  for (const SheetLayout::Box& b : l.boxes) {
    const double n = b.count(kind);
    char* bytes = sheet.data();
    for (size_t i = 0; i < b.offsets.size(); ++i)
      bytes[b.offsets[i]] = static_cast<double>(i) < n ? kPoint : kEmptyBox;
  }
  for (const SheetLayout::Slot& s : l.slots) {
    data::SlotArea area = data::MechSlots(MEC, static_cast<int>(s.location));
    Put(l, sheet, s.at, area[s.slot].view().substr(0, static_cast<size_t>(l.slot_width)));
  }
  int looked_up_k = 0;
  bool found = false;
  for (const SheetLayout::WeaponCell& w : l.weapons) {
    if (l.look_ups.weapons && w.k != looked_up_k) {
      found = LookUpWeapon(w.k, read);
      looked_up_k = w.k;
    }
    const WeaponColumn& c = *w.column;
    char* at = At(l, sheet, w.at);
    if (c.looked_up && !found && l.look_ups.weapons)
      std::fill_n(at, c.pic.width, ' ');
    else if (c.text != nullptr)
      c.pic.FormatInto(at, c.text(w.k));
    else
      c.pic.FormatInto(at, c.number(w.k));
  }
}

namespace {

// The sheet run over the mechs `next` puts in the mech buffer one after another, once `start`
// has found where they are (false: nothing is printed).
SheetRunResult RunSheets(const SheetLayout& l, const ReportTarget& target,
                         const std::function<bool()>& start, const std::function<bool()>& next,
                         const std::function<void()>& printed, SheetReads* reads) {
  SheetReads own;
  SheetReads& read = reads != nullptr ? *reads : own;
  SheetRunResult result;
  std::string failure;
  auto failed = [&](Err e) {
    if (Ok(result.write)) {
      result.write = e;
      failure = LastErrorText();
    }
  };
  if (l.report.start_afresh) {
    if (Err e = StartAfresh(target); !Ok(e)) {
      failed(e);
      return result;
    }
  }
  if (!start()) return result;
  bool have = next();

  auto raw = [](std::string_view bytes) {
    Section s;
    s.Raw(bytes);
    return s;
  };
  Report report;
  report.SetPageLength(l.report.page_length);
  report.SetPageNumber(&PAGE_NO);
  report.SetPageHeader(raw(l.report.header));
  report.SetPageFooter(raw(l.report.footer));
  if (Err e = target.Open(report, l.report.append); !Ok(e)) {
    failed(e);
    return result;
  }
  std::string sheet;
  while (have) {
    FillSheet(l, sheet, &read);
    if (Err e = report.PrintRaw(sheet); !Ok(e)) {
      failed(e);
      break;
    }
    ++result.printed;
    if (printed) printed();
    have = next();
  }
  if (Ok(result.write)) {
    if (Err e = report.PrintRaw(l.report.end); !Ok(e)) failed(e);
  }
  if (Err e = report.Close(); !Ok(e)) failed(e);
  if (!Ok(result.write)) SetLastError(result.write, failure);
  return result;
}

}  // namespace

SheetRunResult PrintSheets(const SheetLayout& l, const ReportTarget& target, const RunHooks& hooks,
                           SheetReads* reads) {
  RecordRun run(data::MechFile(), &MEC, data::MecRecord::MECH_TONNS, hooks);
  return RunSheets(
      l, target, [&] { return Ok(run.StartAtKey()); }, [&] { return run.Next(); },
      hooks.record_printed, reads);
}

SheetRunResult PrintSheetsOf(const SheetLayout& l, const ReportTarget& target,
                             const std::function<bool()>& next, SheetReads* reads) {
  return RunSheets(
      l, target, [] { return true; }, next, {}, reads);
}

}  // namespace kestrand::printing
