// The design-file and printing commands of kestrand-data: mtf-export, mtf-import and print, run
// in the directory of the data files as the program is.
#include "tools/kestrand_data_mtf.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

#include "data/globals.h"
#include "data/mech_kind.h"
#include "data/records.h"
#include "exchange/mech_check.h"
#include "exchange/mtf.h"
#include "exchange/mtf_export.h"
#include "exchange/mtf_import.h"
#include "exchange/mtf_names.h"
#include "exchange/table_csv.h"
#include "printing/lists.h"
#include "printing/record_run.h"
#include "printing/sheet_layout.h"
#include "printing/sheets.h"
#include "runtime/cp437.h"
#include "runtime/errors.h"
#include "runtime/ordered_work.h"
#include "runtime/output_folder.h"
#include "runtime/page_writer.h"
#include "runtime/record_file.h"
#include "tools/kestrand_data_files.h"

namespace kestrand::tool {
namespace {

using data::MecRecord;
using exchange::VisibleText;
using exchange::mtf::Quoted;

// How many imported mechs are written in one transaction: a commit per record would make a
// large collection take minutes, one for all would hold the file for long. Each commit waits for
// the disk four times, which a busy disk makes the import's limit: a thousand records take it
// some tens of milliseconds.
constexpr size_t kImportBatch = 1024;
// The most threads that read and build design files: beyond a few, the adds are the limit.
constexpr int kImportThreads = 4;

int Fail(const std::string& message) {
  std::cerr << "kestrand-data: " << message << "\n";
  return 1;
}

// The names table compiled in; empty only when a faulty table was built in (its tests fail).
const exchange::mtf::Names* NamesTable() {
  const exchange::mtf::Names& names = exchange::mtf::Names::Builtin();
  if (names.rows().empty()) {
    Fail("the names table built into this program is damaged (see seed/mtf_names.csv)");
    return nullptr;
  }
  return &names;
}

// Reads the mechs of MECH.DAT in key order from its position, each into MEC for `each`, in
// chunks (one read of the file each) rather than one read a mech. False with `why` on an error.
// `each` returning false ends the walk. A walk to the end of the file (no `holds`) reads each
// chunk while `each` works on the one before: `each` then makes no call on MECH.DAT.
bool WalkMechs(const std::function<bool()>& each, std::string* why,
               std::function<bool()> holds = {}) {
  const bool to_the_end = !holds;
  RecordWalk walk(data::MechFile(), std::move(holds));
  if (to_the_end) walk.ReadAhead();
  while (true) {
    const Err e = walk.Next();
    if (e == Err::kNoRecord) return true;
    if (!Ok(e)) {
      *why = data::MechFile().path() + ": " + LastErrorText();
      return false;
    }
    if (!each()) return true;
  }
}

// The mechs of MECH.DAT in key order (the order of the program's lists), and when asked the
// texts kept beside them.
bool ReadMechs(std::vector<MecRecord>* mechs, std::string* why,
               std::vector<std::string>* kept = nullptr) {
  RecordFile& file = data::MechFile();
  std::map<long, std::string> texts;
  if (kept && !Ok(file.Companions(&texts))) {
    *why = file.path() + ": " + LastErrorText();
    return false;
  }
  mechs->reserve(static_cast<size_t>(file.Records()));
  if (!Ok(file.SetStart(MecRecord::MECH_TONNS))) {
    *why = file.path() + ": " + LastErrorText();
    return false;
  }
  return WalkMechs(
      [&] {
        mechs->push_back(MEC);
        if (!kept) return true;
        auto it = texts.find(file.Pointer());
        kept->push_back(it == texts.end() ? std::string() : std::move(it->second));
        return true;
      },
      why);
}

// The mechs named on the command line (names as typed, UTF-8), in the order named; every name
// must name at least one mech. No names: all of them.
bool Select(const std::vector<MecRecord>& mechs, const std::vector<std::string>& names,
            std::vector<const MecRecord*>* chosen, std::string* why) {
  if (names.empty()) {
    for (const MecRecord& m : mechs) chosen->push_back(&m);
    return true;
  }
  std::set<const MecRecord*> taken;
  std::string missing;
  for (const std::string& name : names) {
    const std::string cp437 = Utf8ToCp437(name);
    bool found = false;
    for (const MecRecord& m : mechs) {
      if (m.MECH_NAME.trimmed() != cp437) continue;
      found = true;
      if (taken.insert(&m).second) chosen->push_back(&m);
    }
    if (!found) missing += (missing.empty() ? "" : ", ") + Quoted(name);
  }
  if (!missing.empty()) {
    *why = "no mech named " + missing + " in " + data::MechFile().path();
    return false;
  }
  return true;
}

// The key the reports and the exports go by: the kind, tech base, class, tonnage and name. Mechs
// with equal values are one set, which the menus print together.
class MechKey {
 public:
  MechKey() {
    const RecordLayout& layout = data::MecLayout();
    for (int c : layout.keys[MecRecord::MECH_TONNS].components) {
      const FieldInfo& f = layout.fields[static_cast<size_t>(c)];
      parts_.push_back({f.offset, static_cast<size_t>(f.size) * f.count});
    }
  }
  bool Same(const MecRecord& a, const MecRecord& b) const {
    for (const Part& p : parts_)
      if (std::memcmp(Bytes(a) + p.offset, Bytes(b) + p.offset, p.length) != 0) return false;
    return true;
  }
  std::string Of(const MecRecord& m) const {
    std::string bytes;
    for (const Part& p : parts_) bytes.append(Bytes(m) + p.offset, p.length);
    return bytes;
  }
  // Puts key values Of gave into `m`, the rest of it cleared, for positioning on them.
  void Set(const std::string& bytes, MecRecord& m) const {
    data::MechFile().ClearBuffer();
    size_t at = 0;
    for (const Part& p : parts_) {
      std::memcpy(reinterpret_cast<char*>(&m) + p.offset, bytes.data() + at, p.length);
      at += p.length;
    }
  }

 private:
  struct Part {
    size_t offset;
    size_t length;
  };
  static const char* Bytes(const MecRecord& m) { return reinterpret_cast<const char*>(&m); }
  std::vector<Part> parts_;
};

// The key values of the mechs the names (as typed, UTF-8) name, in the order named, mechs of one
// name in key order, each once. Every name must name at least one mech.
bool ChosenKeys(const std::vector<std::string>& names, const MechKey& key,
                std::vector<std::string>* chosen, std::string* why) {
  std::vector<std::string> cp437;
  for (const std::string& name : names) cp437.push_back(Utf8ToCp437(name));
  std::vector<std::vector<std::string>> of_name(names.size());
  if (!Ok(data::MechFile().SetStart(MecRecord::MECH_TONNS))) {
    *why = data::MechFile().path() + ": " + LastErrorText();
    return false;
  }
  if (!WalkMechs(
          [&] {
            const std::string name = MEC.MECH_NAME.trimmed();
            for (size_t i = 0; i < names.size(); ++i) {
              if (cp437[i] != name) continue;
              std::string bytes = key.Of(MEC);
              if (of_name[i].empty() || of_name[i].back() != bytes)
                of_name[i].push_back(std::move(bytes));
            }
            return true;
          },
          why))
    return false;
  std::string missing;
  std::set<std::string> taken;
  for (size_t i = 0; i < names.size(); ++i) {
    if (of_name[i].empty()) missing += (missing.empty() ? "" : ", ") + Quoted(names[i]);
    for (std::string& bytes : of_name[i])
      if (taken.insert(bytes).second) chosen->push_back(std::move(bytes));
  }
  if (!missing.empty()) {
    *why = "no mech named " + missing + " in " + data::MechFile().path();
    return false;
  }
  return true;
}

// Hands each set of mechs of equal key the names choose (no names: every mech) to `each`, in the
// order of the reports: key order, or the order named. Only one set is held at a time, so the
// memory does not grow with the file. False with `why` when MECH.DAT could not be read or a name
// names no mech; `each` returning false ends the walk (true is then returned).
bool ForEachSet(const std::vector<std::string>& names,
                const std::function<bool(const std::vector<MecRecord>&)>& each, std::string* why) {
  const MechKey key;
  std::vector<MecRecord> set;
  RecordFile& file = data::MechFile();
  if (!names.empty()) {
    std::vector<std::string> chosen;
    if (!ChosenKeys(names, key, &chosen, why)) return false;
    for (const std::string& bytes : chosen) {
      key.Set(bytes, MEC);
      const MecRecord wanted = MEC;
      set.clear();
      if (!Ok(file.SetKey(MecRecord::MECH_TONNS))) {
        *why = file.path() + ": " + LastErrorText();
        return false;
      }
      if (!WalkMechs(
              [&] {
                set.push_back(MEC);
                return true;
              },
              why, [&] { return key.Same(MEC, wanted); }))
        return false;
      if (!set.empty() && !each(set)) return true;
    }
    return true;
  }
  if (!Ok(file.SetStart(MecRecord::MECH_TONNS))) {
    *why = file.path() + ": " + LastErrorText();
    return false;
  }
  bool going = true;
  MecRecord read;
  if (!WalkMechs(
          [&] {
            // Printing the set puts its mechs in MEC: the one just read waits aside.
            read = MEC;
            if (!set.empty() && !key.Same(set.front(), read)) {
              going = each(set);
              set.clear();
            }
            set.push_back(read);
            return going;
          },
          why))
    return false;
  if (going && !set.empty()) each(set);
  return true;
}

// A file name for a design: the mech's name with "/" and control characters replaced, never
// starting with a dot, then ".mtf"; " (2)", " (3)" ... when another design took it.
std::string FileNameFor(const MecRecord& mec, std::set<std::string>& used) {
  std::string base;
  for (char c : exchange::NameToUtf8(mec.MECH_NAME.trimmed())) {
    auto u = static_cast<unsigned char>(c);
    base += (c == '/' || u < 0x20 || u == 0x7F) ? '_' : c;
  }
  while (!base.empty() && (base.back() == ' ' || base.back() == '.')) base.pop_back();
  if (base.empty()) base = "mech";
  if (base.front() == '.') base.insert(base.begin(), '_');
  if (base.size() > 200) base.resize(200);
  std::string name = base + ".mtf";
  for (int n = 2; !used.insert(name).second; ++n) name = base + " (" + std::to_string(n) + ").mtf";
  return name;
}

// Makes `dir` the directory designs go to: an existing directory (or a link to one), or a new
// one. False with `why` naming what the name is instead.
bool UseDirectory(const std::string& dir, std::string* why) {
  struct stat st;
  if (::stat(dir.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return true;
    *why = std::strerror(ENOTDIR);
    return false;
  }
  if (::lstat(dir.c_str(), &st) == 0) {
    *why = "a link that leads to nothing, not a directory";
    return false;
  }
  if (::mkdir(dir.c_str(), 0777) == 0) return true;
  *why = std::strerror(errno);
  return false;
}

// A piece of an export: the design files of up to kDesignBatch chosen mechs, made together so
// that handing them from thread to thread costs little beside the making.
constexpr size_t kDesignBatch = 64;
struct MadeDesign {
  const MecRecord* mec = nullptr;
  std::string text;  // the file's text, or why it could not be made
  bool ok = false;
};

}  // namespace

int MtfExport(const std::vector<std::string>& given) {
  // args: MECH.DAT DIR [NAME...] [--replace]
  std::vector<std::string> args;
  bool replace = false;
  for (const std::string& a : given) {
    if (a == "--replace")
      replace = true;
    else
      args.push_back(a);
  }
  if (args.size() < 2)
    return Fail("usage: kestrand-data mtf-export MECH.DAT DIR [NAME...] [--replace]");
  const std::string& dir = args[1];
  // "-" is standard output for the commands that write one file; designs are one file each.
  if (dir == "-") return Fail("mtf-export writes one file per design into a directory: - is none");
  std::string why;
  if (!OpenDataFile("MECH", args[0], &why, kReadingOpen)) return Fail(why);
  std::vector<MecRecord> mechs;
  std::vector<std::string> kept;
  std::vector<const MecRecord*> chosen;
  if (!ReadMechs(&mechs, &why, &kept) ||
      !Select(mechs, std::vector<std::string>(args.begin() + 2, args.end()), &chosen, &why))
    return Fail(why);
  CloseDataFiles();
  if (!UseDirectory(dir, &why)) return Fail(VisibleText(dir) + ": " + why);

  const exchange::mtf::Names* table = NamesTable();
  if (!table) return 1;
  const exchange::mtf::Names& names = *table;
  // The files are copies of records MECH.DAT keeps, so they are not synced one by one: that
  // would make a large export take minutes. Each is whole or not there (OutputFolder).
  OutputFolder folder;
  if (!Ok(folder.Open(dir, {.wait = true}))) return Fail(VisibleText(dir) + ": " + folder.reason());
  // The texts are made on a thread of their own a few batches ahead of the writing, so that the
  // making and the system's work on the files overlap: one thread, since the exporter keeps its
  // look-ups from mech to mech. The names are chosen, and the files written, in the order chosen.
  exchange::Exporter exporter(names);
  std::set<std::string> used;
  int written = 0, failed = 0, skipped = 0;
  auto make = [&](size_t piece, std::vector<MadeDesign>& batch) {
    batch.clear();
    std::string why;
    const size_t end = std::min(chosen.size(), (piece + 1) * kDesignBatch);
    for (size_t i = piece * kDesignBatch; i < end; ++i) {
      MadeDesign& m = batch.emplace_back();
      m.mec = chosen[i];
      m.ok = exporter.Text(*m.mec, kept[static_cast<size_t>(m.mec - mechs.data())], &m.text, &why);
      if (!m.ok) m.text = why;
    }
  };
  auto write = [&](size_t, std::vector<MadeDesign>& batch) {
    for (const MadeDesign& made : batch) {
      const std::string name = FileNameFor(*made.mec, used);
      auto shown = [&made] { return Quoted(exchange::NameToUtf8(made.mec->MECH_NAME.trimmed())); };
      if (!made.ok) {
        Fail(shown() + ": not exported: " + VisibleText(made.text));
        ++failed;
        continue;
      }
      bool existed = false;
      if (!Ok(folder.Write(name, made.text, replace, &existed))) {
        const std::string path = dir + "/" + name;
        if (existed) {
          Fail(shown() + ": skipped: " + VisibleText(path) +
               " is there already (--replace writes over it)");
          ++skipped;
        } else {
          Fail(shown() + ": not exported: " + VisibleText(path + ": " + folder.reason()));
          ++failed;
        }
        continue;
      }
      ++written;
    }
  };
  OrderedWork<std::vector<MadeDesign>>::Run((chosen.size() + kDesignBatch - 1) / kDesignBatch, 1, 4,
                                            make, write);
  std::cerr << "kestrand-data: " << written << " design" << (written == 1 ? "" : "s")
            << " written to " << VisibleText(dir);
  if (skipped > 0) std::cerr << ", " << skipped << " skipped";
  std::cerr << "\n";
  if (failed > 0) return Fail(std::to_string(failed) + " not exported");
  return skipped > 0 ? 1 : 0;
}

int Check(const std::vector<std::string>& args) {
  // args: MECH.DAT [NAME...] | FILE.mtf...
  if (args.empty()) {
    Fail("usage: kestrand-data check MECH.DAT [NAME...] | check FILE.mtf...");
    return 2;
  }
  auto is_design_file = [](const std::string& name) {
    std::string lower;
    for (char c : name) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower.ends_with(".mtf");
  };
  std::string why;
  exchange::Tables tables;
  if (!OpenDataFile("WEP1", "WEP1.DAT", &why) || !OpenDataFile("ENGINES", "ENGINES.DAT", &why) ||
      !OpenDataFile("INTERNAL", "INTERNAL.DAT", &why) || !tables.Load(&why)) {
    Fail(why);
    return 2;
  }
  const exchange::mtf::Names* names = NamesTable();
  if (!names) return 2;
  bool broken = false, unreadable = false;
  auto report = [&](const std::string& design, const std::vector<exchange::Finding>& findings) {
    for (const exchange::Finding& f : findings)
      std::cout << design << ": " << (f.place.empty() ? "" : f.place + ": ") << VisibleText(f.text)
                << "\n";
    broken |= !findings.empty();
  };
  if (is_design_file(args[0])) {
    for (const std::string& file : args) {
      std::string text;
      exchange::mtf::Design design;
      exchange::mtf::Refusal refusal;
      if (!ReadInput(file, exchange::mtf::kMaxFileBytes, &text, &why)) {
        Fail(VisibleText(file) + ": cannot be read: " + VisibleText(why));
        unreadable = true;
        continue;
      }
      if (!exchange::mtf::Parse(text, &design, &refusal)) {
        Fail(VisibleText(file) + ": " +
             (refusal.line > 0 ? "line " + std::to_string(refusal.line) + ": " : "") +
             "cannot be read: " + refusal.reason);
        unreadable = true;
        continue;
      }
      report(VisibleText(file), exchange::DesignFindings(design, tables, *names));
    }
  } else {
    if (!OpenDataFile("MECH", args[0], &why)) {
      Fail(why);
      return 2;
    }
    std::vector<MecRecord> mechs;
    std::vector<const MecRecord*> chosen;
    if (!ReadMechs(&mechs, &why)) {
      Fail(why);
      return 2;
    }
    if (!Select(mechs, std::vector<std::string>(args.begin() + 1, args.end()), &chosen, &why)) {
      Fail(why);
      return 2;
    }
    for (const MecRecord* m : chosen)
      report(Quoted(exchange::NameToUtf8(m->MECH_NAME.trimmed())),
             exchange::MechFindings(*m, tables));
  }
  CloseDataFiles();
  std::cout << std::flush;
  return unreadable ? 2 : broken ? 1 : 0;
}

int MtfImport(const std::vector<std::string>& args) {
  // args: MECH.DAT FILE...
  if (args.size() < 2) return Fail("usage: kestrand-data mtf-import MECH.DAT FILE...");
  std::string why;
  exchange::Tables tables;
  if (!OpenDataFile("WEP1", "WEP1.DAT", &why) || !OpenDataFile("ENGINES", "ENGINES.DAT", &why) ||
      !OpenDataFile("INTERNAL", "INTERNAL.DAT", &why) || !tables.Load(&why) ||
      !OpenOrCreateMechFile(args[0], &why))
    return Fail(why);
  std::vector<MecRecord> mechs;
  if (!ReadMechs(&mechs, &why)) return Fail(why);
  // A design is not imported twice: the names (by kind) already in the file.
  std::unordered_set<std::string> present;
  for (const MecRecord& m : mechs) present.insert(m.MEC_TYPE.str() + m.MECH_NAME.trimmed());

  const exchange::mtf::Names* table = NamesTable();
  if (!table) return 1;
  const exchange::mtf::Names& names = *table;
  struct Pending {
    std::string file;
    std::string line;
    std::string shown;
  };
  std::vector<MecRecord> batch;
  std::vector<std::string> kept;
  std::vector<Pending> pending;
  // The same kind and name make the same design, also for another import at the same moment:
  // the file checks them again inside the transaction that adds.
  std::vector<int> same;
  const std::vector<FieldInfo>& fields = data::MecLayout().fields;
  for (size_t f = 0; f < fields.size(); ++f)
    if (std::string_view(fields[f].name) == "MEC_TYPE" ||
        std::string_view(fields[f].name) == "MECH_NAME")
      same.push_back(static_cast<int>(f));
  int imported = 0, refused = 0;
  auto refuse = [&](const std::string& file, int line, const std::string& reason) {
    std::cerr << VisibleText(file) << ": "
              << (line > 0 ? "line " + std::to_string(line) + ": " : "") << "refused: " << reason
              << "\n";
    ++refused;
  };
  RecordFile::DistinctSeen stored;  // what the adds have read of MECH.DAT
  auto flush = [&] {
    if (batch.empty()) return;
    std::vector<bool> added;
    if (Ok(data::MechFile().AddDistinct(batch.data(), kept.data(), batch.size(), same, &added,
                                        &stored))) {
      for (size_t p = 0; p < pending.size(); ++p) {
        if (added[p]) {
          std::cout << pending[p].line << "\n";
          ++imported;
        } else {
          refuse(pending[p].file, 0,
                 pending[p].shown + " is in " + data::MechFile().path() + " already");
        }
      }
    } else {
      std::string error = LastErrorText();
      if (int e = data::MechFile().SystemError(); e != 0)
        error += ": " + std::string(std::strerror(e));
      for (const Pending& p : pending)
        refuse(p.file, 0, "could not be written to " + data::MechFile().path() + ": " + error);
    }
    std::cout << std::flush;
    batch.clear();
    kept.clear();
    pending.clear();
  };

  // The files are read and built by a few threads (each file on its own); the mechs are added,
  // and every message written, here in the files' order, as one loop would.
  struct Outcome {
    std::string why;  // why it could not be read
    bool read = false;
    bool built = false;
    exchange::Built mech;
    exchange::mtf::Refusal refusal;
  };
  auto work = [&](size_t piece, Outcome& o) {
    // The bytes are needed only while the file is built: one buffer per thread, not per result
    // waiting (a file may hold up to a megabyte).
    thread_local std::string text;
    o.refusal = {};
    o.read = ReadInput(args[piece + 1], exchange::mtf::kMaxFileBytes, &text, &o.why);
    o.built = o.read && exchange::ImportText(text, tables, names, &o.mech, &o.refusal);
  };
  auto take = [&](size_t piece, Outcome& o) {
    const std::string& file = args[piece + 1];
    if (!o.read) return refuse(file, 0, o.why);
    if (!o.built) return refuse(file, o.refusal.line, o.refusal.reason);
    exchange::Built& built = o.mech;
    const std::string shown = Quoted(exchange::NameToUtf8(built.mech.MECH_NAME.trimmed()));
    if (!present.insert(built.mech.MEC_TYPE.str() + built.mech.MECH_NAME.trimmed()).second)
      return refuse(file, 0, shown + " is in " + data::MechFile().path() + " already");
    std::string line = VisibleText(file) + ": imported " + shown;
    for (const std::string& note : built.notes) line += "; " + note;
    batch.push_back(built.mech);
    kept.push_back(std::move(built.kept));
    pending.push_back({file, line, shown});
    if (batch.size() >= kImportBatch) flush();
  };
  // Half a batch of built mechs may wait while one is written. A thread of its own on one
  // processor too: it builds while the write of a batch waits for the disk.
  OrderedWork<Outcome>::Run(args.size() - 1, std::min(UsableProcessors(), kImportThreads),
                            kImportBatch / 2, work, take);
  flush();
  CloseDataFiles();
  if (refused > 0)
    return Fail(std::to_string(refused) + " of " + std::to_string(args.size() - 1) +
                " files refused; none of them was written");
  return 0;
}

namespace {

// How the command prints: its options, and the format they (or OUT's extension) ask for.
struct PrintOptions {
  bool utf8 = false;
  std::optional<PageFormat> format;  // --pdf or --html
  Paper paper = DefaultPaper();
  std::vector<std::string> args;  // the arguments that are no option
};

// Takes the options out of `args`; false with `why` for one given wrongly.
bool ParsePrintOptions(const std::vector<std::string>& args, PrintOptions* options,
                       std::string* why) {
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--utf8") {
      options->utf8 = true;
    } else if (a == "--pdf" || a == "--html") {
      const PageFormat format = a == "--pdf" ? PageFormat::kPdf : PageFormat::kHtml;
      if (options->format && *options->format != format) {
        *why = "--pdf and --html: one format at a time";
        return false;
      }
      options->format = format;
    } else if (a == "--paper") {
      const std::string paper = i + 1 < args.size() ? args[++i] : std::string();
      if (paper != "a4" && paper != "letter") {
        *why = "--paper takes a4 or letter";
        return false;
      }
      options->paper = paper == "a4" ? Paper::kA4 : Paper::kLetter;
    } else {
      options->args.push_back(a);
    }
  }
  return true;
}

// Where the report goes (OutputFile: standard output, a device or FIFO, or a file built beside
// its name); in CP437 as the program prints, as UTF-8, or drawn as PDF or HTML pages. The reports
// of a command come in many small pieces (a few per mech): they are gathered and written in large
// blocks.
class PrintTarget {
 public:
  PrintTarget(const std::string& out, bool utf8, PageFormat format, Paper paper)
      : out_(out), utf8_(utf8), format_(format), paper_(paper) {}

  bool Open(std::string* why) {
    // A report is replaced whole but not waited for on the disk, as a copy of it would not be.
    if (!file_.Open(out_, why, false)) return false;
    if (format_ == PageFormat::kText) return true;
    pages_ = OpenPages(
        format_, [this](std::string_view bytes) { return Emit(bytes); }, paper_);
    if (!pages_) {
      *why = LastErrorText();
      if (format_ == PageFormat::kPdf) *why += " (" + PdfPagesFailedOn() + ")";
      return false;
    }
    cutter_ = std::make_unique<PageCutter>(*pages_);
    return true;
  }
  printing::ReportTarget Target() {
    return {.destination = {}, .sink = [this](std::string_view bytes) { return Put(bytes); }};
  }
  // Why writing failed ("NAME: reason"), "" while it did not.
  const std::string& failure() const { return failure_; }
  bool Finish(std::string* why) {
    if (cutter_ && !Ok(cutter_->Finish()) && failure_.empty()) failure_ = LastErrorText();
    if (!Flush() || !failure_.empty()) {
      *why = failure_;
      return false;
    }
    return file_.Commit(why);
  }

 private:
  static constexpr size_t kBlock = 1 << 18;

  // The report's bytes: drawn into pages, or written as text.
  Err Put(std::string_view bytes) {
    if (cutter_) return cutter_->Write(bytes);
    return Emit(utf8_ ? std::string_view(Cp437TextToUtf8(bytes)) : bytes);
  }

  // The bytes of the output, gathered into blocks (by the file itself when it does).
  Err Emit(std::string_view bytes) {
    if (!failure_.empty()) return SetLastError(Err::kIoError, "WRITE FAILED");
    bool written = true;
    if (file_.gathers()) {
      written = Out(bytes);
    } else if (bytes.size() >= kBlock / 4) {
      // A block the report gathered already goes out as it is, after what waits before it.
      written = Flush() && Out(bytes);
    } else {
      pending_ += bytes;
    }
    if (written && pending_.size() >= kBlock) written = Flush();
    return written ? SetLastError(Err::kOk) : SetLastError(Err::kIoError, "WRITE FAILED");
  }

  // Writes what is gathered; false (with failure_ set) when that fails.
  bool Flush() {
    const bool written = Out(pending_);
    pending_.clear();
    return written;
  }

  bool Out(std::string_view bytes) { return bytes.empty() || file_.Write(bytes, &failure_); }

  std::string out_;
  bool utf8_;
  PageFormat format_;
  Paper paper_;
  OutputFile file_;
  std::unique_ptr<PageWriter> pages_;
  std::unique_ptr<PageCutter> cutter_;
  std::string pending_;
  std::string failure_;
};

}  // namespace

int Print(const std::vector<std::string>& all_args) {
  // args: MECH.DAT damage|status|both|mechlist|weaponlist OUT [NAME...]
  PrintOptions options;
  std::string why;
  if (!ParsePrintOptions(all_args, &options, &why)) return Fail(why);
  const std::vector<std::string>& args = options.args;
  if (args.size() < 3)
    return Fail(
        "usage: kestrand-data print MECH.DAT damage|status|both|mechlist|weaponlist OUT "
        "[NAME...] [--utf8|--pdf|--html] [--paper a4|letter]");
  const std::string& what = args[1];
  const std::string& out = args[2];
  const std::vector<std::string> named(args.begin() + 3, args.end());
  const bool damage = what == "damage" || what == "both";
  const bool status = what == "status" || what == "both";
  const bool sheets = damage || status;
  if (!sheets && what != "mechlist" && what != "weaponlist")
    return Fail(Quoted(what) + " is none of damage, status, both, mechlist, weaponlist");
  if (what == "weaponlist" && !named.empty()) return Fail("the weapons list takes no mech names");
  // Refused before anything is read, by the rule the file is opened with (the name and what it
  // is); the open judges it again.
  if (out != "-" && !OutputTargetAllowed(out, &why)) return Fail(VisibleText(why));

  if (what == "weaponlist") {
    if (!OpenDataFile("WEP1", "WEP1.DAT", &why, kReadingOpen)) return Fail(why);
  } else {
    std::vector<DataFileToOpen> files = {{"MECH", args[0]}};
    if (sheets)
      files.insert(
          files.end(),
          {{"WEP1", "WEP1.DAT"}, {"ENGINES", "ENGINES.DAT"}, {"INTERNAL", "INTERNAL.DAT"}});
    if (!OpenDataFiles(files, &why, kReadingOpen)) return Fail(why);
  }
  // The names are checked before the report is begun: a name that names no mech writes nothing.
  std::vector<std::string> chosen;
  if (what == "mechlist" && !named.empty() && !ChosenKeys(named, MechKey(), &chosen, &why))
    return Fail(why);

  const PageFormat format =
      options.format.value_or(out == "-" ? PageFormat::kText : FormatOfName(out));
  if (options.utf8 && format != PageFormat::kText)
    return Fail("--utf8 is for text; PDF and HTML pages are Unicode already");
  PrintTarget target(out, options.utf8, format, options.paper);
  if (!target.Open(&why)) return Fail(VisibleText(why));
  bool ok = true;
  if (what == "weaponlist") {
    ok = printing::PrintWeaponList(target.Target().sink);
  } else if (what == "mechlist") {
    std::set<std::string, std::less<>> keep;
    for (const std::string& name : named)
      keep.insert(decltype(MEC.MECH_NAME)::Of(Utf8ToCp437(name)).str());
    ok = printing::PrintMechList(target.Target().sink, [&] {
      return named.empty() || keep.find(MEC.MECH_NAME.view()) != keep.end();
    });
  } else {
    // One report per set of mechs the menus print together (the same key fields), damage sheet
    // first, as the print menu's "both" writes them to one file; the sets are printed as they
    // are read, their sheets filled by the batch's threads. The command is one run for the
    // reference records.
    printing::SheetReads reads;
    printing::SheetBatch batch(target.Target(), &reads);
    std::string read_failure;
    const bool read = ForEachSet(
        named,
        [&](const std::vector<MecRecord>& set) {
          const data::MechKind& kind = data::KindOf(set.front());
          for (const printing::SheetSpec* sheet : {damage ? &printing::DamageSheet() : nullptr,
                                                   status ? &printing::StatusSheet() : nullptr}) {
            if (sheet != nullptr && ok) ok = batch.Add(printing::LayoutFor(*sheet, kind), set);
          }
          return ok;
        },
        &read_failure);
    // Finished even after a failure: the failure is then the last error here.
    if (read && !Ok(batch.Finish().write)) ok = false;
    if (!read) {
      CloseDataFiles();
      return Fail(read_failure);
    }
  }
  // A write that failed says why (the system's reason); otherwise the services' error.
  if (!ok) why = !target.failure().empty() ? target.failure() : LastErrorText();
  CloseDataFiles();
  // A report that failed is not put in place of the file it was to replace.
  if (ok && !target.Finish(&why)) ok = false;
  if (!ok) return Fail(VisibleText(why) + "; the report is not complete");
  return 0;
}

}  // namespace kestrand::tool
