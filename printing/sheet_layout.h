// Record sheets as descriptions: the fixed template lines, the fields by line and column, the
// box diagrams with their fill order, the critical-slot table and the weapon table, written once
// for the standard mech with the quad's changes as edits of it. One printer fills and prints any
// of them; a sheet run prints every mech whose key fields are those in the mech buffer.
#pragma once

#include <array>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "data/mech_kind.h"
#include "data/records.h"
#include "printing/record_run.h"
#include "runtime/errors.h"
#include "runtime/picture.h"
#include "runtime/record_file.h"

namespace kestrand::printing {

// What one sheet is filled from: its mech and the reference records looked up for it, out of
// the record buffers, so that the sheet can be filled anywhere (on another thread) while the
// buffers go on to the next mech. A record that was not found is the cleared buffer.
struct SheetInput {
  const data::MechKind* kind = nullptr;
  const data::MecRecord* mec = nullptr;  // the mech buffer, or a copy of the mech held meanwhile
  data::IntRecord internal;
  data::EngRecord engine;
  // The weapons file's record of weapon k at k - 1, as the run's reads keep it (a sheet's
  // hundred weapons are found, not copied); looked up only for a sheet that shows them.
  std::array<const data::WepRecord*, data::kWeaponEntries> weapons = {};
  std::array<bool, data::kWeaponEntries> found = {};
};

// A value at a line and column of a sheet (0-based). Text is cut or padded to the picture's
// width; a number is right-aligned in it. Exactly one of `text` and `number` is set.
struct SheetField {
  int line = 0;
  int col = 0;
  Picture pic = {};
  std::string_view (*text)(const SheetInput&) = nullptr;
  double (*number)(const SheetInput&) = nullptr;
  // The field exists on the sheets of the kinds for which this holds (nullptr: all kinds).
  bool (*exists)(const data::MechKind&) = nullptr;
};

// A rectangle of cells of a box diagram, taken row by row (or column by column).
struct CellBlock {
  int first_line;
  int last_line;
  int first_col;
  int last_col;
  bool by_column = false;
};

// A diagram of empty boxes: its first `count` cells show "O", the others the empty box.
struct BoxDiagram {
  double (*count)(const SheetInput&);
  std::vector<CellBlock> cells;
};

// One line of the critical-slot table: six slots of a location from `first_slot`.
struct SlotRow {
  int line;
  data::Location location;
  int first_slot;
};
struct SlotTable {
  std::array<int, 6> cols = {};
  int width = 0;  // characters printed of each slot's label
  std::vector<SlotRow> rows = {};
};

// What a column of the weapon table prints for weapon k (1-based).
struct WeaponColumn {
  int col = 0;  // from the weapon's block column
  Picture pic = {};
  std::string_view (*text)(const SheetInput&, int k) = nullptr;
  double (*number)(const SheetInput&, int k) = nullptr;
  // Game data of the weapons file: blank when the weapon has no record there.
  bool looked_up = false;
};
// The weapons, as many as the mech kind has, run down the blocks: weapon k stands in block
// (k - 1) / rows on line first_line + (k - 1) % rows (rows 0: all in one block).
struct WeaponTable {
  int first_line = 0;
  int rows = 0;
  std::vector<int> blocks = {0};  // the block columns
  std::vector<WeaponColumn> columns = {};
};

// How the sheet's lines become bytes.
struct LineFormat {
  std::string_view before_text;  // in front of every line that is not empty
  std::string_view line_end;     // after every line but the last
  std::string_view last_end;     // after the last line
};

// The report the sheets are printed in.
struct SheetReport {
  int page_length = 0;  // 0: no page overflow
  std::string_view header;
  std::string_view footer;
  std::string_view end;       // after the last sheet
  bool start_afresh = false;  // a report of one carriage return restarts the destination first
  bool append = false;        // the sheets' report appends to the destination
};

// A change the other kind makes to the standard sheet. Lines are numbered as on the standard
// sheet; every field, box, slot row and weapon on a line moves with it, and goes with a dropped
// line.
struct SheetEdit {
  enum Op : unsigned char {
    kInsert,     // a new line before `line` (the line count: at the end)
    kReplace,    // the line's text
    kDrop,       // the line is not on the sheet
    kOverlay,    // `text` laid over the line at `col`
    kMoveField,  // the field at `line`, `col` stands at `to_col`
  };
  Op op;
  int line;
  std::string_view text = {};
  int col = 0;
  int to_col = 0;
};
struct SheetVariant {
  char type;  // MEC:MEC_TYPE of the kind it is for
  std::vector<SheetEdit> edits = {};
  bool replaces_weapons = false;
  WeaponTable weapons = {};  // when replaces_weapons
  bool replaces_report = false;
  SheetReport report = {};  // when replaces_report
};

// Which reference records a sheet reads for each mech.
struct SheetLookUps {
  bool internal = false;  // INT by MEC:TONNAGE (a miss clears INT)
  bool engine = false;    // ENG by MEC:ENGINE (a miss clears ENG)
  bool weapons = false;   // WEP by tech base and short name for each weapon (a miss clears WEP)
};

struct SheetSpec {
  std::vector<std::string_view> lines;  // the template as it looks (UTF-8), standard mech
  LineFormat format = {};
  SheetReport report = {};
  SheetLookUps look_ups = {};
  std::vector<SheetField> fields = {};
  std::vector<BoxDiagram> boxes = {};
  SlotTable slots = {};
  WeaponTable weapons = {};
  std::vector<SheetVariant> variants = {};
};

// A description laid out for one kind: every place on its own line of the kind's sheet.
struct SheetLayout {
  struct Place {
    int line;
    int col;
  };
  struct Field {
    Place at;
    Picture pic;
    std::string_view (*text)(const SheetInput&);
    double (*number)(const SheetInput&);
  };
  struct Box {
    double (*count)(const SheetInput&);
    std::vector<Place> cells;
    std::vector<size_t> offsets = {};  // of the cells in `blank`
  };
  struct Slot {
    Place at;
    data::Location location;
    int slot;
  };
  struct WeaponCell {
    Place at;
    int k;
    const WeaponColumn* column;
  };

  const data::MechKind* kind = nullptr;
  std::vector<std::string> lines;  // CP437
  LineFormat format;
  SheetReport report;
  SheetLookUps look_ups;
  std::vector<Field> fields;
  std::vector<Box> boxes;
  std::vector<Slot> slots;
  int slot_width = 0;
  std::vector<WeaponCell> weapons;
  // Where each line of the standard sheet went (-1: dropped).
  std::vector<int> line_of;
  // The sheet's bytes with every value blank, each line as wide as its text or its rightmost
  // value, and where each line's text starts in them: a fill writes the values over a copy.
  std::string blank;
  std::vector<size_t> starts;
};

// The description laid out for `kind`, built once per description and kind.
const SheetLayout& LayoutFor(const SheetSpec& d, const data::MechKind& kind);

// The reference records the sheets of a run have read, by the key values they were read with
// (a record that is not there too): however many sheets show a weapon, a structure row or an
// engine, a run reads it once. It lives for one run, so that the next run reads what another
// station changed meanwhile.
class SheetReads {
 public:
  // The record of `file` with the key values `buffer` (the file's record buffer) holds for
  // `key`, into the buffer: as read before, or read now by `read`, which gives kOk for a record
  // found (in the buffer) and kRecordNotFound for none. None clears the buffer, and so does an
  // error, which is not kept: the next sheet reads again. True when the record is there.
  bool Read(RecordFile& file, void* buffer, KeyId key, const std::function<Err()>& read);
  // A weapon's record of the weapons file by `alias` (its tech base and short name), as the run
  // keeps it: once read, it is found by the alias alone, before its key values are put in the
  // weapons buffer (which a hundred weapon look-ups a sheet would otherwise each pay for), and
  // stays where it is for the run. `read` reads it into the buffer as the Read above does (true:
  // found); the buffer then holds it, but not when it was kept already. `*found` says whether
  // it is there.
  const data::WepRecord& Weapon(std::string_view alias, const std::function<bool()>& read,
                                bool* found);
  // The weapon of `alias` as the run keeps it, or nullptr when it has not been read: what Weapon
  // gives without reading, found at once when it is the weapon looked up last (a mech's weapons
  // come in runs of one name, and its unused entries are all blank).
  const data::WepRecord* Known(std::string_view alias, bool* found);

 private:
  // The buffer a read left: the record, or the cleared buffer when the record is not there.
  struct Kept {
    bool found;
    std::string bytes;
  };
  // The kept buffer into `bytes`; whether the record is there.
  static bool Restore(char* bytes, const Kept& kept);
  // By the file and the key values; the probe's room is reused from one look-up to the next.
  std::unordered_map<std::string, Kept> seen_;
  std::string probe_;
  const Kept* last_ = nullptr;  // what the last Read kept, nullptr after an error
  // The weapons by alias (nodes stay where they are), and the buffers read with an error, which
  // are not kept for the next sheet but must outlive the sheets that show them.
  struct KeptWeapon {
    bool found;
    data::WepRecord record;
  };
  std::unordered_map<std::string, KeptWeapon> weapons_;
  std::string alias_probe_;
  const KeptWeapon* last_weapon_ = nullptr;  // the one Known found last (the map keeps it)
  std::string last_alias_;
  std::deque<data::WepRecord> unkept_;
};

// The input of the sheet of the mech in the buffer (which the input points to): reads the
// reference records the layout names through `reads` (which keeps the weapons the input points
// to), and copies out the structure and engine rows (their buffers hold them afterwards).
void GatherSheetInput(const SheetLayout& layout, SheetInput* input, SheetReads& reads);
// The sheet of `input` into `out`, which has room for layout.blank.size() bytes: the values
// written straight over the blank sheet. Reads nothing else, so that sheets of several inputs can
// be filled at once on several threads.
void FillSheetInto(const SheetLayout& layout, const SheetInput& input, char* out);
// The sheet of the mech in the buffer, as the bytes of one report section (the two steps above).
std::string FillSheet(const SheetLayout& layout, SheetReads* reads = nullptr);
// The same into `sheet`, whose room a run reuses from one sheet to the next.
void FillSheet(const SheetLayout& layout, std::string& sheet, SheetReads* reads = nullptr);

// What a sheet run did.
struct SheetRunResult {
  Err write = Err::kOk;  // writing to the destination failed (the last error says why)
  long printed = 0;      // sheets printed
};
// Prints the sheet of every mech whose key fields are those in the mech buffer to `target`: no
// screen is used. No such mech gives an empty page. A read error ends the run through
// hooks.read_failed. The reference records are read through `reads` when given (a caller that
// prints several runs as one), else once for this run.
SheetRunResult PrintSheets(const SheetLayout& layout, const ReportTarget& target,
                           const RunHooks& hooks = {}, SheetReads* reads = nullptr);
// The same run over mechs the caller has read already (a command that read the whole file):
// `next` puts the next mech of the run in the mech buffer, false when there is none.
SheetRunResult PrintSheetsOf(const SheetLayout& layout, const ReportTarget& target,
                             const std::function<bool()>& next, SheetReads* reads = nullptr);

// Many runs printed one after another to one target, each as PrintSheetsOf prints it, for a
// command that prints a whole file: the reference records are looked up on the caller's thread
// as the runs are added, in order; the sheets are filled by a few threads of the batch's own and
// printed to the target, in the order added, by one more, while the caller reads the next mechs
// (so the target and its sink are used on that thread, never at once with the caller). Memory
// stays that of a few batches of sheets, whatever the number of runs.
class SheetBatch {
 public:
  // `threads` fill the sheets (0: the caller fills them as they are printed).
  SheetBatch(const ReportTarget& target, SheetReads* reads, int threads = DefaultThreads());
  ~SheetBatch();  // the threads are joined; sheets not printed are dropped
  SheetBatch(const SheetBatch&) = delete;
  SheetBatch& operator=(const SheetBatch&) = delete;

  // The threads worth having on this machine: one fewer than its cores, at most three.
  static int DefaultThreads();
  // Queues the run of `layout` over `mechs` (the mech buffer holds each in turn as its records
  // are looked up), printing the runs before it as batches fill. False once writing failed (the
  // last error says why): nothing more is printed.
  [[nodiscard]] bool Add(const SheetLayout& layout, std::span<const data::MecRecord> mechs);
  // Prints what is queued; what all the runs did.
  SheetRunResult Finish();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace kestrand::printing
