// Keyed record files: fixed-length records in an SQLite database, ordered by keys, shared by
// several stations (processes, possibly on several machines) through one directory.
//
// Contract of the stored file (also told to users in the README): a table
//   records(recno INTEGER PRIMARY KEY AUTOINCREMENT, data BLOB)
// holds every record as exactly the bytes of its layout; record numbers are never reused. A
// table
//   companions(recno INTEGER PRIMARY KEY, text BLOB)
// holds the companion texts of records that have one (see AddDistinct); a trigger removes a
// record's text with the record. All other tables, columns and indexes belong to this service
// and are rebuilt from `records`.
//
// The buffer: a RecordFile works on one caller-owned record buffer (the file's one global
// record). Reads fill it; Add and Put write from it.
//
// The position: a file has a current position in one key (or in record-number order). Set*
// calls place it *between* records; Next reads the record after it and Previous the record
// before it, and the position then stands on the record read. Eof()/Bof() tell whether a Next or
// Previous from here would find nothing. Get/GetByPos read a record and place the position on
// it in the current key (record-number order if no key was set).
//
// Holds: Hold(recno) marks a record held by this station, visible to every station, and reads
// it. A station asking for a record another station holds waits; once the hold is older than
// the stale-hold interval it takes the hold over. Put and Delete of a record require this
// station's hold on it when any station holds it, and fail with kRecordHeld if the hold was
// taken over meanwhile, writing nothing. Put/Delete release the hold.
//
// Waiting on another station: a call that finds the file locked by another station's write, or
// (Hold) the record held, waits. Without a wait hook a lock wait ends after 5 s with kBusy and a
// hold wait at the stale-hold takeover. With one (SetWaitHook), the hook is called every few
// milliseconds while the call waits and decides: a write, an open or a hold wait it gives up ends
// at once with kWaitAbandoned, having done nothing; a read waits as long as the lock lasts.
//
// Reads of many records: a page fill (ReadPage) reads a list's page in one read transaction; a
// walk (RecordWalk) hands a report the records of a key one by one, reading them in chunks, each
// again one read. Between calls no statement and no read lock stay open, so another station's
// commit never waits for a station that waits for a key.
//
// Every call sets the last error (runtime/errors.h) and returns the same code; an error also
// names the file (LastErrorFile).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

#include "runtime/errors.h"
#include "runtime/fields.h"

namespace kestrand {

// One key of a record layout.
struct KeyInfo {
  const char* name;             // e.g. "MECH_TONNS"
  std::vector<int> components;  // indexes into RecordLayout::fields, in key order
  bool unique;                  // duplicates refused with kDuplicateKey
  bool include_null;            // records whose components are all blank/zero are in the key
};

// What a record looks like: the generic description the services need.
struct RecordLayout {
  const char* prefix;             // e.g. "MEC"
  size_t length;                  // bytes of one record
  std::vector<FieldInfo> fields;  // in file order
  std::vector<KeyInfo> keys;
};

using KeyId = int;                  // index into RecordLayout::keys
constexpr KeyId kRecordOrder = -1;  // record-number order instead of a key

enum class Direction { kForward, kBackward };

enum class OpenMode {
  kShared,      // every station may read and write
  kThisStation  // other stations may only read
};

// How a file is opened (designated initialisers: `file.Open({.mode = OpenMode::kShared})`).
struct OpenOptions {
  OpenMode mode = OpenMode::kShared;
  // With the page check, an open for writing reads every page of the file once, so that damage
  // in a key's pages is found there (kRebuildKeys: the file is left open for BuildKeys) and damage
  // in the records too (kInvalidFile, "DATA FILE DAMAGED"); the cost grows with the file (some
  // 35 ms at 40 MB). Without it the open reads a few pages whatever the size, and damage shows
  // only when a call meets it. Either way, a read through a damaged key, a count or an add that
  // meets damage rebuilds the keys from the records there and then when this station has the
  // file alone and holds no record (the rebuild hook is told, and the call goes on as if nothing
  // had been damaged), and otherwise gives kRebuildKeys; damaged records give kInvalidFile,
  // "DATA FILE DAMAGED", and the file is left as it is. Damage no call meets stays until an open
  // with the check finds it. The default is the check, for the program's stations, which keep
  // the files open for hours among other stations; a command that is alone on the file for a
  // moment does without it. The rebuilds and the reopenings after them keep the last Open's
  // choice.
  bool check_pages = true;
  // The file's pages kept in memory between reads (0: the library's default, some 2 MB): a
  // short command that reads each page once, a report of the whole file, keeps a few rather
  // than fill memory it never reads again.
  int cache_pages = 0;
};

// What a call waits for while another station is in its way.
enum class WaitKind {
  kRead,   // another station is writing the file (a read is never given up)
  kWrite,  // another station is writing, or keeps the file locked (a backup, a paused write)
  kOpen,   // opening: the file is locked, or another station has it for itself
  kHold,   // the record is held by another station
};
struct WaitState {
  WaitKind kind;
  double seconds;    // waited so far on this wait
  bool can_give_up;  // false for a read
  const std::string& path;
};
// Returns false to give the waiting call up (ignored when it cannot be given up).
using WaitHook = std::function<bool(const WaitState&)>;
// Called with the file's path when a read found its keys damaged and they are rebuilt there and
// then, before the rebuild begins.
using RebuildHook = std::function<void(const std::string& path)>;

class RecordFile {
 public:
  // `buffer` points to `layout.length` bytes that live as long as the file.
  RecordFile(const RecordLayout& layout, void* buffer);
  ~RecordFile();
  RecordFile(const RecordFile&) = delete;
  RecordFile& operator=(const RecordFile&) = delete;

  const RecordLayout& layout() const;
  // The path; a plain file name means the current directory.
  void SetPath(std::string path);
  const std::string& path() const;

  // Opens the file. Errors: kFileNotFound (also for a file of 0 bytes, which holds nothing),
  // kAccessDenied, kSharingViolation (another station has it open for itself), kInvalidFile,
  // kRebuildKeys (a key index is missing, damaged or built by another definition; the file is
  // then left open so that BuildKeys can run), kWaitAbandoned. A file that cannot be written (no
  // write permission bit, a read-only directory) is opened read-only: reads work, writes give
  // kAccessDenied. A shared opener of a file that another station keeps for itself longer than a
  // second is read-only too; one that has it only to create it or rebuild its keys is waited for
  // while it does (two minutes at most). "For this station" is a lock on the companion file
  // `<path>-lock`.
  [[nodiscard]] Err Open(const OpenOptions& options);
  [[nodiscard]] Err Open(OpenMode mode) { return Open(OpenOptions{.mode = mode}); }
  // Creates an empty file and leaves it open for this station. The file is built complete beside
  // its name and only then given the name, so no station ever sees it half made; a file of 0
  // bytes under the name is replaced. Errors: kAccessDenied when a file of the name exists (made
  // by another station meanwhile: open that one), kSharingViolation when another station opened
  // it before this one could (the file is there and complete).
  [[nodiscard]] Err Create();
  // Rebuilds every key from the records (the file must be open or openable); leaves the file
  // open for this station. When another station has the file, most often to rebuild the same
  // keys, it is waited for as any station (the wait hook; Esc gives up, kWaitAbandoned); if its
  // rebuild left keys that need nothing more, the file is left open for shared use instead.
  // Errors: kSharingViolation (other stations keep it open, and no wait hook), kAccessDenied
  // (read-only), kInvalidFile (a record of the wrong length, named in the text, or records that
  // cannot be read), kDuplicateKey (records that break a unique key).
  [[nodiscard]] Err BuildKeys();
  void Close();  // no-op when not open
  bool is_open() const;
  bool read_only() const;
  // The operating system's error number (errno) behind the file's last failed write, 0 when none
  // is known: a tool names the system's reason ("No space left on device") beside the error.
  int SystemError() const;

  long Records();  // number of records, 0 on error

  // Buffer helpers.
  void ClearBuffer();             // strings blank, numbers zero
  void SetKeyLowest(KeyId key);   // the key's components in the buffer to their lowest
  void SetKeyHighest(KeyId key);  // ... or highest values

  // Reads. Get: the first record (in record-number order) whose key components equal the buffer's
  // (kRecordNotFound if none, or if the buffer's components are all blank/zero and the key leaves
  // such records out). GetByPos: the record with that number (kRecordNotFound). A stored record
  // of the wrong length gives kInvalidFile and leaves the buffer unchanged.
  [[nodiscard]] Err Get(KeyId key);
  [[nodiscard]] Err GetByPos(long recno);

  // Positioning. SetKey: before the first record whose key value is >= the buffer's.
  // SetKeyAtPos: on the key, just before record `recno` (kRecordNotFound if it does not exist or is
  // not in the key). SetStart/SetEnd: before the first / after the last record of the key.
  [[nodiscard]] Err SetKey(KeyId key);
  [[nodiscard]] Err SetKeyAtPos(KeyId key, long recno);
  [[nodiscard]] Err SetStart(KeyId key);
  [[nodiscard]] Err SetEnd(KeyId key);
  // Forgets the current record (Eof/Bof then refer to the whole key; Pointer() is 0).
  void ClearPosition();

  // Sequential reads from the position: kNoRecord when there is none (buffer unchanged).
  [[nodiscard]] Err Next();
  [[nodiscard]] Err Previous();
  // Moves the position n records forward (negative: backward) without reading, as n Next (or
  // Previous) calls would; kNoRecord when it stopped at an end before n records.
  [[nodiscard]] Err Skip(long n);
  bool Eof();            // no record after the position
  bool Bof();            // no record before the position
  long Pointer() const;  // record number of the current record, 0 if none

  // A page fill: reads up to `max` records after the position (kForward) or before it, the
  // records `max` Next (or Previous) calls would read, in one read transaction (a seek for the
  // equal keys and one for the others). Record i goes to `records` + i * layout().length and its
  // number to recnos[i]; *read says how many came (fewer than `max`: the key ends there). The
  // buffer is left as it is. Afterwards the position stands on the last record read, as after the
  // last of those calls. kNoRecord when no record lies that way (position unchanged). A stored
  // record of the wrong length ends the fill with kInvalidFile: the records before it are delivered
  // and the position stands on it, so that the next read goes past it. Any other error (kBusy,
  // kRebuildKeys, kIoError) delivers nothing (*read 0) and leaves the position as it was.
  // REQUIRES: `records` holds max * layout().length bytes, `recnos` max numbers.
  [[nodiscard]] Err ReadPage(Direction direction, size_t max, void* records, long* recnos,
                             size_t* read);

  // Writes. Add appends the buffer as a new record (kDuplicateKey on a unique key) and makes it the
  // current record. Put rewrites / Delete deletes the current record (kRecordNotFound if it is
  // gone, kRecordHeld if another station holds it or took our hold over). After Delete the position
  // stays in the gap the record left (Next/Previous read its neighbours) and Pointer() is 0.
  [[nodiscard]] Err Add();
  // Appends `count` records of `layout.length` bytes each in one transaction (imports, tools):
  // all or none (kDuplicateKey on a unique key, nothing added). The last one becomes current.
  [[nodiscard]] Err AddBatch(const void* records, size_t count);
  [[nodiscard]] Err Put();
  [[nodiscard]] Err Delete();

  // Takes a hold on record `recno` and reads it into the buffer, making it the current record.
  // Waits while another station holds it, taking the hold over once it is stale (never waiting
  // longer than one interval on any one hold, whatever the clocks of the stations say).
  // kRecordNotFound if the record does not exist (no hold is then kept); kWaitAbandoned when the
  // wait hook gave the wait up. A station holds one record per file: a new hold releases the
  // previous one.
  [[nodiscard]] Err Hold(long recno);
  void Release();  // releases this station's hold, if any
  // Whether the buffer's values of a unique key's components are held by a record other than the
  // current one.
  bool Duplicate(KeyId key);

  // Companion texts: a record may have one text beside it, for callers that know more about a
  // record than its layout holds (what a design file said that the record has no field for).
  // A text is written in the same transaction as its record's add, stays when the record is
  // rewritten (Put), goes in the same transaction as the record's Delete, and is carried along
  // when the keys are rebuilt by copying.
  //
  // Appends those of `count` records (of `layout.length` bytes each) whose bytes in the fields
  // `distinct` (indexes into layout().fields) no stored record has, nor one added before them
  // in this call, each with its companion text (companions[i]; empty: none; `companions` may
  // be null), in one write transaction: no other station's add comes between the check and the
  // add. (*added)[i] says which were added. All or none on an error. The position is left
  // alone. Errors as Add's.
  //
  // `seen`, kept by the caller from one call to the next while the file stays open, with the
  // same fields, holds the values read: a call reads the records again only when another
  // station (or another connection) has written the file since.
  struct DistinctSeen {
    std::unordered_set<std::string> values;  // hashed: a large file holds many
    long long version = -1;                  // the file's change count then; -1: nothing read yet
    const void* connection = nullptr;        // the connection the count is of
  };
  [[nodiscard]] Err AddDistinct(const void* records, const std::string* companions, size_t count,
                                const std::vector<int>& distinct, std::vector<bool>* added,
                                DistinctSeen* seen = nullptr);
  // The companion text of record `recno`; empty when it has none (or the record is gone).
  [[nodiscard]] Err Companion(long recno, std::string* text);
  // Every companion text of the file by record number, in one read (for tools that go through
  // all records).
  [[nodiscard]] Err Companions(std::map<long, std::string>* texts);

  // What SQLite plans for each statement that reads records in `key` (EXPLAIN QUERY PLAN), one
  // line "<read>: <plan step>" each, for tests and for looking into a slow file. Empty when the
  // file is not open or the key does not exist.
  std::string ReadPlans(KeyId key);

  // A hint that a key will be browsed; callers rely on nothing visible.
  void CacheKey(KeyId key, double fraction);
  void ReleaseCache();

  // The stale-hold interval for every file of this process (the program sets 15 s at start-up).
  static void SetHoldInterval(double seconds);
  static double HoldInterval();
  // The wait hook for every file of this process (empty: none).
  static void SetWaitHook(WaitHook hook);
  // The hook told of a rebuild of the keys during a run (empty: none).
  static void SetRebuildHook(RebuildHook hook);

  // The name under which this process builds a file for `path` beside it before the file takes
  // its own name ("<path>-new-<machine>-<process>"). A tool that builds a whole data file to put
  // in place uses it too, so that what a killed build leaves is removed as the services' own.
  static std::string BuildingName(const std::string& path);
  // Removes what processes of this machine that died while building a file for `path` left
  // behind: the file, its journal, its lock file and what their own builds left. Opening a file
  // for writing does this too.
  static void RemoveDeadBuilds(const std::string& path);
  // Removes the files named `<prefix_path><number>` (and those named after one of them, such as
  // its "-journal" and "-lock") whose process, by that number, is gone from this machine and
  // whose lock file no process holds.
  static void RemoveLeftoversOfDeadProcesses(const std::string& prefix_path);

 private:
  friend class RecordWalk;
  struct Impl;
  // The companion texts of record `recno` (0: of every record).
  Err ReadCompanions(long recno, std::map<long, std::string>* texts);
  std::unique_ptr<Impl> impl_;
};

// A walk through the records of the file's key from its position, for reports and sheets:
//
//   file.SetKey(key);                      // or SetStart, SetKeyAtPos, Get ...
//   RecordWalk walk(file, [&] { return buffer.CODE == wanted; });  // the predicate is optional
//   while (Ok(walk.Next())) print the record in the buffer;
//   if (LastError() != Err::kNoRecord) handle the error;
//
// Each Next hands the record that Next on the file would read (Previous, for a walk backward),
// in the file's buffer, and puts the position on it. The records come from chunks read ahead (a few
// at first, then up to 256), each in one read transaction that ends before the
// chunk is handed out: no lock stays while the caller prints or waits for a key, and another
// station's commit waits for one chunk at most. A record therefore is as it stood when its chunk
// was read; one that another station adds or deletes meanwhile may or may not be met, and one whose
// key it changes may be met twice or not at all; every other record is met exactly once. When the
// position is moved by anything but the walk (a read, a write, a new position), the walk goes on
// from where the position then stands.
class RecordWalk {
 public:
  // `holds`, when given, is asked about each record (in the buffer): the walk ends at the first
  // record for which it is false, which stays in the buffer with the position on it.
  explicit RecordWalk(RecordFile& file, std::function<bool()> holds = {});
  // A walk backward (kBackward hands what Previous would), or one whose first chunk is `first`
  // records, as many as the caller knows it needs (a list's page).
  RecordWalk(RecordFile& file, Direction direction, size_t first, std::function<bool()> holds = {});
  ~RecordWalk();
  RecordWalk(const RecordWalk&) = delete;
  RecordWalk& operator=(const RecordWalk&) = delete;

  // kOk with the next record in the buffer; kNoRecord at the end of the key or once `holds`
  // failed (and from then on); kInvalidFile for a stored record of the wrong length (the buffer
  // is left as it is, the position stands on it and the walk goes on past it); any error of the
  // read (the position is left as it was; the walk may be asked again).
  [[nodiscard]] Err Next();

  // From now on each chunk after a full one is read on a thread of the walk's own while the
  // caller works on the records handed out, for a long walk that reads every record (a report
  // of the whole file). The caller then makes no other call on the file until the walk is gone
  // (but Pointer() and reading its buffer).
  // The records, their order and every error are those of the walk without it: a read ahead
  // that fails, waits for another station or finds the position moved is dropped, and that
  // chunk read as before.
  void ReadAhead();

 private:
  struct Chunk;
  struct Ahead;
  // Reads the chunk after `c` on the walk's thread, when `c` is full.
  void StartAhead(const Chunk& c, size_t asked);
  // The chunk read ahead, once its thread is done: true when it follows `c` (whose last record
  // the position stands on) and was read whole, and is now `c`.
  bool TakeAhead(Chunk& c);
  RecordFile& file_;
  bool forward_;
  std::function<bool()> holds_;
  std::unique_ptr<Chunk> chunk_;
  std::unique_ptr<Ahead> ahead_;
  bool ended_ = false;
};

}  // namespace kestrand
