// The sheet printer: lays a description out for a mech kind once, fills it from the mech buffer
// and the reference records, and runs it over the mechs with the chosen key fields.
#include "printing/sheet_layout.h"

#include <algorithm>
#include <atomic>
#include <cassert>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include "data/globals.h"
#include "data/records.h"
#include "runtime/cp437.h"
#include "runtime/ordered_work.h"
#include "runtime/program.h"
#include "runtime/report.h"

namespace kestrand::printing {
namespace {

// The CP437 code of the box drawn in the templates, so a cell beyond the count looks just like the
// template's own box.
constexpr char kEmptyBox = '\xFE';
constexpr char kPoint = 'O';

const SheetVariant* VariantOf(const SheetSpec& d, const data::MechKind& kind) {
  for (const SheetVariant& v : d.variants)
    if (v.type == kind.type) return &v;
  return nullptr;
}

// Counts columns in bytes, so both strings must already be CP437. A line that is too short is
// padded with blanks first: text of 12 characters at column 25 covers columns 25 to 36.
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

// The tonnage goes into INT before the read, since SheetReads::Read takes the key value from the
// buffer.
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
// Weapon k's record, as `reads` keeps it; `*found` whether the weapons file has it.
const data::WepRecord& LookUpWeapon(int k, SheetReads& reads, bool* found) {
  const String<8>& name = data::MechWeapon(MEC, k).weapon;
  RecordFile& file = data::WeaponsFile();
  char alias[sizeof MEC.TECH_BASE.bytes + sizeof name.bytes];
  std::copy(MEC.TECH_BASE.view().begin(), MEC.TECH_BASE.view().end(), alias);
  std::copy(name.view().begin(), name.view().end(), alias + sizeof MEC.TECH_BASE.bytes);
  if (const data::WepRecord* kept = reads.Known(std::string_view(alias, sizeof alias), found))
    return *kept;
  return reads.Weapon(
      std::string_view(alias, sizeof alias),
      [&] {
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
      },
      found);
}

}  // namespace

const SheetLayout& LayoutFor(const SheetSpec& d, const data::MechKind& kind) {
  static std::map<std::pair<const SheetSpec*, char>, SheetLayout> laid_out;
  auto key = std::make_pair(&d, kind.type);
  auto it = laid_out.find(key);
  if (it == laid_out.end()) it = laid_out.emplace(key, Compose(d, kind)).first;
  return it->second;
}

namespace {}  // namespace

bool SheetReads::Restore(char* bytes, const Kept& kept) {
  std::memcpy(bytes, kept.bytes.data(), kept.bytes.size());
  return kept.found;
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
    last_ = &it->second;
    return Restore(bytes, it->second);
  }
  last_ = nullptr;
  const Err e = read();
  if (!Ok(e)) file.ClearBuffer();
  // An error is not kept: the next sheet reads again.
  if (Ok(e) || e == Err::kRecordNotFound) {
    Kept kept{.found = Ok(e), .bytes = std::string(bytes, layout.length)};
    last_ = &seen_.emplace(probe_, std::move(kept)).first->second;
  }
  return Ok(e);
}

const data::WepRecord& SheetReads::Weapon(std::string_view alias, const std::function<bool()>& read,
                                          bool* found) {
  alias_probe_.assign(alias);
  if (auto it = weapons_.find(alias_probe_); it != weapons_.end()) {
    *found = it->second.found;
    return it->second.record;
  }
  *found = read();
  if (last_ == nullptr) return unkept_.emplace_back(WEP);
  return weapons_.emplace(alias_probe_, KeptWeapon{.found = *found, .record = WEP})
      .first->second.record;
}

const data::WepRecord* SheetReads::Known(std::string_view alias, bool* found) {
  if (last_weapon_ == nullptr || alias != last_alias_) {
    alias_probe_.assign(alias);
    auto it = weapons_.find(alias_probe_);
    if (it == weapons_.end()) return nullptr;
    last_weapon_ = &it->second;
    last_alias_.assign(alias);
  }
  *found = last_weapon_->found;
  return &last_weapon_->record;
}

void GatherSheetInput(const SheetLayout& l, SheetInput* input, SheetReads& read) {
  input->kind = l.kind;
  input->mec = &MEC;
  if (l.look_ups.internal) {
    LookUpInternal(read);
    input->internal = INT;
  }
  if (l.look_ups.engine) {
    LookUpEngine(read);
    input->engine = ENG;
  }
  if (l.look_ups.weapons) {
    for (int k = 1; k <= l.kind->weapon_entries; ++k) {
      const auto at = static_cast<size_t>(k - 1);
      input->weapons[at] = &LookUpWeapon(k, read, &input->found[at]);
    }
  } else {
    // A sheet that looks no weapon up shows none of their game data: every one is blank.
    static const data::WepRecord none{};
    input->weapons.fill(&none);
    input->found.fill(false);
  }
}

void FillSheetInto(const SheetLayout& l, const SheetInput& in, char* out) {
  std::copy(l.blank.begin(), l.blank.end(), out);
  auto at = [&](SheetLayout::Place p) {
    return out + l.starts[static_cast<size_t>(p.line)] + static_cast<size_t>(p.col);
  };
  for (const SheetLayout::Field& f : l.fields) {
    if (f.text != nullptr)
      f.pic.FormatInto(at(f.at), f.text(in));
    else
      f.pic.FormatInto(at(f.at), f.number(in));
  }
  for (const SheetLayout::Box& b : l.boxes) {
    const double n = b.count(in);
    for (size_t i = 0; i < b.offsets.size(); ++i)
      out[b.offsets[i]] = static_cast<double>(i) < n ? kPoint : kEmptyBox;
  }
  // The slot labels are read where they lie: the input is shared by the threads filling sheets.
  auto& mec = const_cast<data::MecRecord&>(*in.mec);
  const auto width = static_cast<size_t>(l.slot_width);
  for (const SheetLayout::Slot& s : l.slots) {
    const std::string_view label =
        data::MechSlots(mec, static_cast<int>(s.location))[s.slot].view().substr(0, width);
    std::copy(label.begin(), label.end(), at(s.at));
  }
  for (const SheetLayout::WeaponCell& w : l.weapons) {
    const WeaponColumn& c = *w.column;
    char* cell = at(w.at);
    if (c.looked_up && l.look_ups.weapons && !in.found[static_cast<size_t>(w.k - 1)])
      std::fill_n(cell, c.pic.width, ' ');
    else if (c.text != nullptr)
      c.pic.FormatInto(cell, c.text(in, w.k));
    else
      c.pic.FormatInto(cell, c.number(in, w.k));
  }
}

std::string FillSheet(const SheetLayout& l, SheetReads* reads) {
  std::string sheet;
  FillSheet(l, sheet, reads);
  return sheet;
}

void FillSheet(const SheetLayout& l, std::string& sheet, SheetReads* reads) {
  // One per thread, reused from sheet to sheet; the weapons it points to are those `reads`
  // keeps, or this sheet's own.
  thread_local SheetInput input;
  std::optional<SheetReads> own;
  GatherSheetInput(l, &input, reads != nullptr ? *reads : own.emplace());
  sheet.resize(l.blank.size());
  FillSheetInto(l, input, sheet.data());
}

namespace {

// The sheet run of RunSheets; `failure` is the last error's text when writing failed.
SheetRunResult PrintRun(const SheetLayout& l, const ReportTarget& target,
                        const std::function<bool()>& start,
                        const std::function<std::string_view()>& next,
                        const std::function<void()>& printed, std::string& failure) {
  SheetRunResult result;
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
  std::string_view sheet = next();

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
  while (!sheet.empty()) {
    if (Err e = report.PrintRaw(sheet); !Ok(e)) {
      failed(e);
      break;
    }
    ++result.printed;
    if (printed) printed();
    sheet = next();
  }
  if (Ok(result.write)) {
    if (Err e = report.PrintRaw(l.report.end); !Ok(e)) failed(e);
  }
  if (Err e = report.Close(); !Ok(e)) failed(e);
  return result;
}

// The sheet run over the sheets `next` gives one after another (an empty view when there are no
// more), once `start` has found where they are (false: nothing is printed). A failure is the
// last error once the run's report is gone: closing it on the way out says nothing more.
SheetRunResult RunSheets(const SheetLayout& l, const ReportTarget& target,
                         const std::function<bool()>& start,
                         const std::function<std::string_view()>& next,
                         const std::function<void()>& printed) {
  std::string failure;
  const SheetRunResult result = PrintRun(l, target, start, next, printed, failure);
  if (!Ok(result.write)) SetLastError(result.write, failure);
  return result;
}

// The sheets of the mechs `next` puts in the mech buffer, filled as they come.
std::function<std::string_view()> Filled(const SheetLayout& l, const std::function<bool()>& next,
                                         SheetReads& reads, std::string& sheet) {
  return [&l, &next, &reads, &sheet]() -> std::string_view {
    if (!next()) return {};
    FillSheet(l, sheet, &reads);
    return sheet;
  };
}

}  // namespace

SheetRunResult PrintSheets(const SheetLayout& l, const ReportTarget& target, const RunHooks& hooks,
                           SheetReads* reads) {
  SheetReads own;
  std::string sheet;
  RecordRun run(data::MechFile(), &MEC, data::MecRecord::MECH_TONNS, hooks);
  const std::function<bool()> next = [&] { return run.Next(); };
  return RunSheets(
      l, target, [&] { return Ok(run.StartAtKey()); },
      Filled(l, next, reads != nullptr ? *reads : own, sheet), hooks.record_printed);
}

SheetRunResult PrintSheetsOf(const SheetLayout& l, const ReportTarget& target,
                             const std::function<bool()>& next, SheetReads* reads) {
  SheetReads own;
  std::string sheet;
  return RunSheets(l, target, [] { return true; },
                   Filled(l, next, reads != nullptr ? *reads : own, sheet), {});
}

// ---- Runs printed as a batch ----

namespace {

// Sheets filled as one piece of work: enough that the threads seldom wait on each other, few
// enough that the batches in hand stay small beside the rest of the program.
constexpr size_t kBatchSheets = 128;
// Batches in hand: one gathered while one is filled and one printed, and one more for the
// printing to catch up in, so that none of the three waits on the others' slowest turn.
constexpr size_t kBatches = 4;
// The sheets a thread takes at a time.
constexpr size_t kTake = 8;

}  // namespace

// The runs queued and not yet printed, in batches: the one being gathered, and those before,
// which the threads fill and the printing thread prints meanwhile, in turn (without threads,
// the caller fills and prints each batch as the next is gathered).
struct SheetBatch::Impl {
  struct Job {
    const SheetLayout* layout;
    size_t mech;  // its mech in `mechs`
    size_t at;    // where its bytes go in `out`
  };
  struct Run {
    const SheetLayout* layout;
    size_t first;  // its first job
    size_t count;
  };
  struct Batch {
    std::vector<SheetInput> inputs;  // by job; kept from batch to batch for their room
    // The mechs of the runs, once each: a set's damage and status sheets share its copies.
    std::vector<data::MecRecord> mechs;
    std::vector<Job> jobs;
    std::vector<Run> runs;
    // The sheets' bytes, up to `used`; its room (`room`) kept from batch to batch and never
    // cleared first: the threads write every byte of it before it is printed.
    std::unique_ptr<char[]> out;
    size_t room = 0;
    size_t used = 0;
    size_t taken = 0;  // jobs a thread took (under `mutex`)
    size_t filled = 0;
    bool free = true;  // neither waiting to be printed nor being printed (under `mutex`)
    void Clear() {
      mechs.clear();
      jobs.clear();
      runs.clear();
      used = taken = filled = 0;
    }
  };

  Impl(const ReportTarget& t, SheetReads* r, int threads) : target(t), reads(r) {
    try {
      for (int i = 0; i < threads; ++i) workers.emplace_back([this] { Work(); });
      if (!workers.empty()) printer = std::thread([this] { PrintQueued(); });
    } catch (const std::system_error&) {
      // Fewer threads than asked for; without the printing thread the caller prints.
    }
  }
  ~Impl() {
    {
      std::lock_guard lock(mutex);
      stopping = true;
    }
    work.notify_all();
    done.notify_all();
    to_print.notify_all();
    for (std::thread& t : workers) t.join();
    if (printer.joinable()) printer.join();
  }

  void Fill(Batch& b, size_t first, size_t end) {
    for (size_t j = first; j < end; ++j)
      FillSheetInto(*b.jobs[j].layout, b.inputs[j], b.out.get() + b.jobs[j].at);
  }

  void Work() {
    std::unique_lock lock(mutex);
    while (true) {
      work.wait(lock, [&] { return stopping || !queue.empty(); });
      if (stopping) return;
      Batch& b = *queue.front();
      const size_t first = b.taken;
      const size_t end = std::min(b.jobs.size(), first + kTake);
      b.taken = end;
      if (end == b.jobs.size()) queue.pop_front();
      lock.unlock();
      Fill(b, first, end);
      lock.lock();
      b.filled += end - first;
      if (b.filled == b.jobs.size()) done.notify_all();
    }
  }

  // The threads begin on the batch gathered, its inputs pointing to its mechs where they stay.
  // Its room for the sheets is found only now that its size is known: nothing is in it yet, so
  // a larger room is taken afresh rather than grown by copying.
  void Hand(Batch& b) {
    for (size_t j = 0; j < b.jobs.size(); ++j) b.inputs[j].mec = &b.mechs[b.jobs[j].mech];
    if (b.room < b.used) {
      b.room = std::max(b.used, 2 * b.room);
      b.out = std::make_unique_for_overwrite<char[]>(b.room);
    }
    if (workers.empty() || b.jobs.empty()) return;
    {
      std::lock_guard lock(mutex);
      queue.push_back(&b);
    }
    work.notify_all();
  }

  // Waits until the batch is filled (filling it here when there are no threads); false when the
  // batch is dropped meanwhile.
  bool Wait(Batch& b) {
    if (workers.empty()) {
      Fill(b, 0, b.jobs.size());
      return true;
    }
    std::unique_lock lock(mutex);
    done.wait(lock, [&] { return b.filled == b.jobs.size() || stopping; });
    return b.filled == b.jobs.size();
  }

  // Prints the batch's runs, once filled, unless writing failed before.
  void Print(Batch& b) {
    if (!failed.load() && Wait(b)) {
      for (const Run& run : b.runs) {
        size_t j = run.first;
        const size_t end = run.first + run.count;
        const std::function<std::string_view()> next = [&]() -> std::string_view {
          if (j == end) return {};
          const Job& job = b.jobs[j++];
          return std::string_view(b.out.get() + job.at, job.layout->blank.size());
        };
        const SheetRunResult r = RunSheets(*run.layout, target, [] { return true; }, next, {});
        result.printed += r.printed;
        if (!Ok(r.write)) {
          result.write = r.write;
          failure = LastErrorText();
          failed.store(true);
          break;
        }
      }
    }
    b.Clear();
  }

  // The printing thread: the batches in the order handed over.
  void PrintQueued() {
    std::unique_lock lock(mutex);
    while (true) {
      to_print.wait(lock, [&] { return stopping || !printing.empty(); });
      if (stopping) return;
      Batch& b = *printing.front();
      lock.unlock();
      Print(b);
      lock.lock();
      printing.pop_front();
      b.free = true;
      printed.notify_all();
    }
  }

  // The batch gathered goes to the threads and then to the printing; the next in turn is
  // gathered next, once printed. False once writing failed.
  bool Turn() {
    Batch& handed = *gathering;
    Hand(handed);
    Batch& next = batches[(static_cast<size_t>(&handed - batches.data()) + 1) % kBatches];
    if (printer.joinable()) {
      std::unique_lock lock(mutex);
      handed.free = false;
      printing.push_back(&handed);
      to_print.notify_all();
      printed.wait(lock, [&] { return next.free; });
    } else {
      Print(handed);
    }
    gathering = &next;
    return !failed.load();
  }

  // Waits until everything handed over is printed.
  void Drain() {
    if (!printer.joinable()) return;
    std::unique_lock lock(mutex);
    printed.wait(lock, [&] {
      return std::all_of(batches.begin(), batches.end(), [](const Batch& b) { return b.free; });
    });
  }

  ReportTarget target;
  SheetReads* reads;
  SheetReads own;
  std::array<Batch, kBatches> batches;
  Batch* gathering = &batches[0];
  // What the printing did: the printing thread's until Drain, then the caller's.
  SheetRunResult result;
  std::string failure;
  std::atomic<bool> failed{false};

  std::mutex mutex;
  std::condition_variable work;      // a batch for the threads, or the end
  std::condition_variable done;      // a batch filled
  std::condition_variable to_print;  // a batch for the printing thread, or the end
  std::condition_variable printed;   // a batch printed
  std::deque<Batch*> queue;          // batches with sheets no thread took yet
  std::deque<Batch*> printing;       // batches handed over and not yet printed
  bool stopping = false;
  // Last: they start once the rest is there.
  std::vector<std::thread> workers;
  std::thread printer;
};

SheetBatch::SheetBatch(const ReportTarget& target, SheetReads* reads, int threads)
    : impl_(std::make_unique<Impl>(target, reads, threads)) {}

SheetBatch::~SheetBatch() = default;

int SheetBatch::DefaultThreads() {
  // The cores this process may run on, which may be fewer than the machine's.
  const int cores = UsableProcessors();
  return cores <= 1 ? 0 : std::min(3, cores - 1);
}

bool SheetBatch::Add(const SheetLayout& layout, std::span<const data::MecRecord> mechs) {
  Impl& m = *impl_;
  if (m.failed.load()) return false;
  Impl::Batch& b = *m.gathering;
  b.runs.push_back({&layout, b.jobs.size(), mechs.size()});
  // The same mechs as the run before (the other sheet of a set) are the copies it made.
  size_t first = b.mechs.size() - std::min(b.mechs.size(), mechs.size());
  if (!mechs.empty() && (b.mechs.size() < mechs.size() ||
                         std::memcmp(&b.mechs[first], mechs.data(), mechs.size_bytes()) != 0)) {
    first = b.mechs.size();
    b.mechs.insert(b.mechs.end(), mechs.begin(), mechs.end());
  }
  for (size_t i = 0; i < mechs.size(); ++i) {
    const size_t j = b.jobs.size();
    if (b.inputs.size() <= j) {
      b.inputs.reserve(std::max(kBatchSheets, j + 1));
      b.inputs.resize(j + 1);
    }
    MEC = mechs[i];
    GatherSheetInput(layout, &b.inputs[j], m.reads != nullptr ? *m.reads : m.own);
    b.jobs.push_back({&layout, first + i, b.used});
    b.used += layout.blank.size();
  }
  return b.jobs.size() < kBatchSheets || m.Turn();
}

SheetRunResult SheetBatch::Finish() {
  Impl& m = *impl_;
  if (!m.failed.load()) (void)m.Turn();
  m.Drain();
  if (!Ok(m.result.write)) SetLastError(m.result.write, m.failure);
  return m.result;
}

}  // namespace kestrand::printing
