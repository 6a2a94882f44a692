// The report viewer: a scrolling, searchable view of a report file of any size.
//
// Lines are numbered as they are first read; the third and every further empty line of a run
// gets no number and is not shown. The byte position of every numbered line goes to an index in
// a temporary file, so a line seen before is read again by position; the lines on screen come
// from a cache of 23-line pages. Memory therefore stays bounded by the cache (and one read
// buffer), whatever the size of the report.
//
// A line's text is what it shows: carriage returns and form feeds (the printer's controls) are
// not shown, and a line counts as empty when nothing else is on it; at most 255 characters.
#include <algorithm>
#include <climits>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/common.h"
#include "data/globals.h"
#include "printing/printing.h"
#include "runtime/keys.h"
#include "runtime/memory_table.h"
#include "runtime/program.h"
#include "runtime/report.h"
#include "runtime/screen.h"
#include "runtime/text_file.h"
#include "ui/list_pattern.h"
#include "ui/palette.h"

namespace kestrand::printing {
namespace {

constexpr int kPageLines = 23;
constexpr size_t kMaxLine = 255;
constexpr size_t kMaxPages = 256;
constexpr size_t kChunk = 1 << 20;
constexpr size_t kIndexBatch = 8192;  // positions written to the index at a time
constexpr int kRightmost = 180;       // 255 - 80, to the nearest ten

// Reads a file in large chunks and finds lines in it.
class ChunkReader {
 public:
  explicit ChunkReader(TextFile& file) : file_(file) {}

  // The line starting at `pos`: its end (the byte after its line feed; `pos` when the file ends
  // there), whether it is empty and, when `text` is given, what it shows.
  int64_t LineAt(int64_t pos, bool& empty, std::string* text) {
    empty = true;
    if (text != nullptr) text->clear();
    int64_t p = pos;
    for (;;) {
      if (p < start_ || p >= start_ + static_cast<int64_t>(size_)) {
        if (!Load(p)) return p;
      }
      const char* b = buf_.data() + (p - start_);
      size_t avail = size_ - static_cast<size_t>(p - start_);
      const char* nl = static_cast<const char*>(std::memchr(b, '\n', avail));
      size_t n = nl != nullptr ? static_cast<size_t>(nl - b) : avail;
      if (text != nullptr) {
        // Every byte is stored, and the position moves on past all but the controls.
        char shown[kMaxLine];
        size_t room = kMaxLine - text->size(), m = 0;
        for (size_t i = 0; i < n && m < room; ++i) {
          char c = b[i];
          shown[m] = c;
          m += (c != '\r' && c != '\f') ? 1 : 0;
        }
        if (m > 0) {
          empty = false;
          text->append(shown, m);
        }
      } else if (empty) {
        for (size_t i = 0; i < n; ++i) {
          if (b[i] != '\r' && b[i] != '\f') {
            empty = false;
            break;
          }
        }
      }
      p += static_cast<int64_t>(n);
      if (nl != nullptr) return p + 1;
    }
  }

 private:
  bool Load(int64_t pos) {
    buf_.resize(kChunk);
    int64_t n = file_.ReadAt(pos, buf_.data(), kChunk);
    start_ = pos;
    size_ = n > 0 ? static_cast<size_t>(n) : 0;
    return size_ > 0;
  }
  TextFile& file_;
  std::string buf_;
  int64_t start_ = 0;
  size_t size_ = 0;
};

class Viewer {
 public:
  bool Open(const std::string& name) {
    // A report of this program's own is read through the descriptor it was written through.
    int temp = kestrand::TempFile::DescriptorOf(name);
    Err opened =
        temp >= 0 ? report_.OpenDescriptor(temp) : report_.Open(name, TextFile::Mode::kRead);
    if (!Ok(opened)) return false;
    reader_ = std::make_unique<ChunkReader>(report_);
    (void)index_name_.Create();
    CHKERR();
    (void)index_.OpenDescriptor(index_name_.fd());
    CHKERR();
    return true;
  }

  void Run() {
    screen::Window w({.rows = 25, .cols = 80, .row = 1, .col = 1, .attr = ui::kViewerTextAttr});
    window_ = &w;
    w.AddInvisible();
    search_field_ = w.AddEntry(1, 13, kestrand::Picture::Text(25, true), screen::Bind(search_),
                               {.attr = ui::kBarAttr});
    MESSAGE.clear();
    for (;;) {
      Draw();
      int key = screen::ReadKey();
      MESSAGE.clear();
      if (key == keys::kEsc || key == keys::kCtrlEsc) break;
      if (!HandleKey(key)) break;
    }
    MESSAGE.clear();
    window_ = nullptr;
  }

  ~Viewer() {
    report_.Close();
    index_.Close();
    pages_.Free();
  }

  // ---- For the keys ----
  bool HandleKey(int key) {
    switch (key) {
      case keys::kUp:
        if (first_ > 1) {
          --first_;
        } else {
          Say("*** Start of Report ***");
        }
        break;
      case keys::kDown:
        if (Exists(first_ + kPageLines)) {
          ++first_;
        } else {
          Say("*** End of Report ***");
        }
        break;
      case keys::kPgUp:
        if (first_ > kPageLines) {
          first_ -= kPageLines;
        } else {
          first_ = 1;
          Say("*** Start of Report ***");
        }
        break;
      case keys::kPgDn:
        if (!eof_known_ && Exists(first_ + kPageLines)) {
          first_ += kPageLines;
        } else if (eof_known_ && first_ + 2 * kPageLines - 1 <= numbered_) {
          first_ += kPageLines;
        } else {
          ReadOn(LONG_MAX);
          LastPage();
        }
        break;
      case keys::kCtrlPgUp:
        first_ = 1;
        Say("*** Start of Report ***");
        break;
      case keys::kCtrlPgDn:
        ReadOn(LONG_MAX);
        LastPage();
        break;
      case keys::kHome:
        left_ = 1;
        break;
      case keys::kEnd: {
        size_t longest = 0;
        for (int i = 0; i < kPageLines; ++i) {
          const std::string* t = Line(first_ + i);
          if (t != nullptr) longest = std::max(longest, kestrand::Clip(*t).size());
        }
        int l = static_cast<int>(longest);
        left_ = std::max(1, l - (l % 10) - 69);
        break;
      }
      case keys::kRight:
        if (left_ < kRightmost) left_ += 10;
        break;
      case keys::kLeft:
        if (left_ > 1) left_ -= 10;
        break;
      case keys::kCtrlS:
        if (!Prompt()) return false;
        if (!kestrand::Clip(search_).empty()) Search();
        break;
      case keys::kCtrlN:
        if (kestrand::Clip(search_).empty() && !Prompt()) return false;
        if (!kestrand::Clip(search_).empty()) Search();
        break;
      case keys::kF1:
        Help();
        break;
      default:
        break;
    }
    return true;
  }

 private:
  struct Page {
    long first = 0;
    std::vector<std::string> lines;
  };

  void Say(const char* text) { MESSAGE = text; }

  void LastPage() {
    first_ = std::max(1L, numbered_ - (kPageLines - 1));
    Say("*** End of Report ***");
  }

  // ---- Numbering and the index ----

  // Whether line n exists, reading on as far as needed.
  bool Exists(long n) {
    if (n <= numbered_) return true;
    ReadOn(n);
    return n <= numbered_;
  }

  // Reads on from the last numbered line until line `upto` is numbered or the file ends; with
  // `match`, stops at the first new line it accepts (true then).
  bool ReadOn(long upto, const std::function<bool(long, const std::string&)>* match = nullptr) {
    if (eof_known_ || numbered_ >= upto) return false;
    auto before = MESSAGE;
    if (match == nullptr) {
      MESSAGE = "*** Reading Lines ***";
      ShowMessage();
      screen::Refresh();
    }
    std::string text;
    while (!eof_known_ && numbered_ < upto) {
      bool empty = false;
      int64_t end = reader_->LineAt(next_pos_, empty, match != nullptr ? &text : nullptr);
      if (end == next_pos_) {
        eof_known_ = true;
        break;
      }
      bool numbered = true;
      if (empty) {
        numbered = ++empty_run_ <= 2;
      } else {
        empty_run_ = 0;
      }
      if (numbered) AddIndex(next_pos_);
      next_pos_ = end;
      if (numbered && match != nullptr && !empty && (*match)(numbered_, text)) return true;
    }
    MESSAGE = before;
    return false;
  }

  void AddIndex(int64_t pos) {
    ++numbered_;
    pending_.push_back(pos);
    if (pending_.size() >= kIndexBatch) FlushIndex();
  }

  void FlushIndex() {
    if (pending_.empty()) return;
    (void)index_.Write(std::string_view(reinterpret_cast<const char*>(pending_.data()),
                                        pending_.size() * sizeof(int64_t)));
    CHKERR();
    flushed_ += static_cast<long>(pending_.size());
    pending_.clear();
  }

  // Positions of numbered lines from..from+count-1 (REQUIRES: all numbered).
  void Positions(long from, size_t count, std::vector<int64_t>& out) {
    out.resize(count);
    size_t done = 0;
    while (done < count) {
      long k = from + static_cast<long>(done);
      if (k > flushed_) {
        out[done] = pending_[static_cast<size_t>(k - flushed_ - 1)];
        ++done;
        continue;
      }
      size_t n = std::min(count - done, static_cast<size_t>(flushed_ - k + 1));
      int64_t got = index_.ReadAt((k - 1) * static_cast<int64_t>(sizeof(int64_t)),
                                  reinterpret_cast<char*>(out.data() + done), n * sizeof(int64_t));
      if (got != static_cast<int64_t>(n * sizeof(int64_t))) {
        if (got >= 0) kestrand::SetLastError(Err::kIoError, "VIEWER INDEX IS SHORT");
        CHKERR();
        std::fill(out.begin() + static_cast<long>(done), out.end(), next_pos_);
        return;
      }
      done += n;
    }
  }

  // ---- The page cache ----

  // The text of line n, or nullptr when there is no such line. The pointer holds until the
  // next call.
  const std::string* Line(long n) {
    if (n < 1) return nullptr;
    if (const std::string* t = Cached(n)) {
      last_requested_ = n;
      return t;
    }
    bool forward = n > last_requested_;
    last_requested_ = n;
    if (!Exists(n)) return nullptr;
    long start = forward ? n : std::max(1L, n - (kPageLines - 1));
    Fill(start);
    if (forward) {
      for (int k = 1; k <= 3 && Exists(start + k * kPageLines); ++k) Fill(start + k * kPageLines);
    } else if (start > 1) {
      Fill(std::max(1L, start - kPageLines));
    }
    return Cached(n);
  }

  const std::string* Cached(long n) {
    for (size_t i = 1; i <= pages_.Count(); ++i) {
      Page& p = pages_.Get(i);
      if (n >= p.first && n < p.first + static_cast<long>(p.lines.size()))
        return &p.lines[static_cast<size_t>(n - p.first)];
    }
    return nullptr;
  }

  // Fills the next buffer in turn with the page starting at `start`.
  void Fill(long start) {
    if (pages_.Count() < kMaxPages) {
      pages_.Append(Page{});
      next_page_ = pages_.Count();
    } else {
      next_page_ = next_page_ % kMaxPages + 1;
    }
    Page& p = pages_.Get(next_page_);
    p.first = start;
    p.lines.clear();
    ReadOn(start + kPageLines - 1);
    long last = std::min(start + kPageLines - 1, numbered_);
    if (last < start) return;
    std::vector<int64_t> pos;
    Positions(start, static_cast<size_t>(last - start + 1), pos);
    for (int64_t at : pos) {
      bool empty = false;
      std::string text;
      reader_->LineAt(at, empty, &text);
      p.lines.push_back(std::move(text));
    }
  }

  // ---- Search ----

  void Search() {
    MESSAGE = "*** Searching ***";
    ShowMessage();
    screen::Refresh();
    std::string want = kestrand::Upper(kestrand::Clip(search_));
    long found = 0;
    std::string upper;  // one buffer for every line examined
    std::function<bool(long, const std::string&)> match = [&](long k, const std::string& t) {
      upper.assign(t);
      for (char& c : upper)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
      if (upper.find(want) == std::string::npos) return false;
      found = k;
      return true;
    };
    // The lines numbered already, by their positions; then reading on.
    std::vector<int64_t> pos;
    std::string text;
    for (long k = first_ + 1; k <= numbered_ && found == 0;) {
      size_t n = std::min(kIndexBatch, static_cast<size_t>(numbered_ - k + 1));
      Positions(k, n, pos);
      for (size_t i = 0; i < n; ++i, ++k) {
        bool empty = false;
        reader_->LineAt(pos[i], empty, &text);
        if (!empty && match(k, text)) break;
      }
    }
    if (found == 0) ReadOn(LONG_MAX, &match);
    if (found == 0) {
      MESSAGE = "*** Not Found ***";
      return;
    }
    if (eof_known_ && numbered_ - found + 1 < kPageLines) {
      first_ = std::max(1L, numbered_ - (kPageLines - 1));
    } else {
      first_ = found;
    }
    MESSAGE = "*** Found ***";
  }

  // The search prompt; false when the user left the viewer from it (Ctrl-Esc).
  bool Prompt() {
    screen::Window& w = *window_;
    w.Blank(1, 1, 1, 80, ui::kBarAttr);
    w.Text(1, 2, "Search for:", ui::kBarAttr);
    w.Display(search_field_);
    w.Select(search_field_);
    w.ShowCursor();
    w.Accept();
    w.HideCursor();
    int key = screen::LastKey();
    if (key == keys::kCtrlEsc) return false;
    if (key == keys::kEsc) search_.clear();
    return true;
  }

  void Help() {
    screen::Window h(
        {.rows = 21, .cols = 50, .attr = ui::kViewerHelpAttr, .frame = screen::Frame::kDouble});
    ui::Decorate(h, HelpTexts());
    screen::ReadKey();
  }

  // The help window's texts: the keys and what they do, and how to read "^".
  static const ui::Decoration& HelpTexts() {
    struct Row {
      const char* key;
      const char* text;
    };
    static const Row rows[] = {{"\x18", "Move up one Line"},
                               {"\x19", "Move down one line"},
                               {"\x1A", "Move 10 spaces to the right"},
                               {"\x1B", "Move 10 spaces to the left"},
                               {"PgUp", "Move up one screen"},
                               {"PgDn", "Move down one screen"},
                               {"Home", "Move to left side of report"},
                               {"End", "Move to right side of report"},
                               {"^PgUp", "Move to top of report"},
                               {"^PgDn", "Move to bottom of report"},
                               {nullptr, nullptr},
                               {"S", "Search"},
                               {"N", "Next occurance (Search again)"},
                               {"Esc", "Exit"},
                               // Terminals that cannot tell these keys apart send the stand-ins.
                               {"^Q ^J ^R", "Stand in for ^Esc ^Enter ^M"}};
    static const ui::Decoration texts = [] {
      ui::Decoration d{.texts = {{1, 22, " Help "}}};
      int r = 3;
      for (const Row& row : rows) {
        if (row.key != nullptr) {
          d.texts.push_back({r, 5, row.key});
          d.texts.push_back({r, 17, row.text});
        }
        ++r;
      }
      constexpr std::string_view kBefore = "^ means press with [";
      const int after = 11 + static_cast<int>(kBefore.size());
      d.texts.push_back({19, 11, kBefore});
      d.texts.push_back({19, after, "Ctrl", ui::kKeyNameAttr});
      d.texts.push_back({19, after + 4, "] key"});
      return d;
    }();
    return texts;
  }

  // ---- Drawing ----

  void ShowMessage() {
    if (window_ == nullptr) return;
    window_->Blank(1, 1, 1, 80, ui::kBarAttr);
    window_->Text(1, 2, Pad(MESSAGE.trimmed(), 78), ui::kBarAttr);
  }

  void Draw() {
    screen::Window& w = *window_;
    long last = 0;
    for (int i = 0; i < kPageLines; ++i) {
      const std::string* t = Line(first_ + i);
      std::string shown;
      if (t != nullptr) {
        last = first_ + i;
        if (t->size() >= static_cast<size_t>(left_))
          shown = t->substr(static_cast<size_t>(left_ - 1), 80);
      }
      w.Text(2 + i, 1, Pad(shown, 80), ui::kViewerTextAttr);
    }
    w.Blank(25, 1, 1, 80, ui::kBarAttr);
    w.Text(25, 2, "Rows", ui::kBarAttr);
    long shown_first = last == 0 ? 0 : first_;
    w.Text(25, 7, Pad(std::to_string(shown_first) + "-" + std::to_string(last), 11), ui::kBarAttr);
    w.Text(25, 20, "Columns", ui::kBarAttr);
    w.Text(25, 28, Pad(std::to_string(left_) + "-" + std::to_string(left_ + 79), 7), ui::kBarAttr);
    w.Text(25, 53, "\x1B\x12\x1A-Move", ui::kBarAttr);
    w.Text(25, 63, "Esc-Exit", ui::kBarAttr);
    w.Text(25, 73, "F1-Help", ui::kBarAttr);
    // Last: reading on while the lines were drawn may have shown its own message.
    ShowMessage();
  }

  TextFile report_;
  std::unique_ptr<ChunkReader> reader_;
  kestrand::TempFile index_name_;
  TextFile index_;
  std::vector<int64_t> pending_;  // positions not yet in the index file
  long flushed_ = 0;              // numbered lines whose positions are in the index file
  long numbered_ = 0;
  int64_t next_pos_ = 0;  // where reading on continues
  int empty_run_ = 0;
  bool eof_known_ = false;
  MemoryTable<Page> pages_;
  size_t next_page_ = 0;
  long last_requested_ = 0;
  long first_ = 1;
  int left_ = 1;
  std::string search_;
  screen::Window* window_ = nullptr;
  int search_field_ = 0;
};

void ViewReport(std::string_view REPORT_FILE) {
  Viewer v;
  if (!v.Open(kestrand::Clip(REPORT_FILE))) return;
  v.Run();
}

}  // namespace
}  // namespace kestrand::printing

void VIEW_(std::string_view REPORT_FILE) {
  kestrand::printing::ViewReport(REPORT_FILE);
}
