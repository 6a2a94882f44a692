// The mech list and the weapons list as a small C-style program would write them with the sqlite3
// API alone: the plain query in the key's order, each line formatted with snprintf, the pages
// counted as the report service counts them. The benchmarks time the program's lists against
// these and check that the bytes are the same.
#pragma once

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "bench/bare_sqlite.h"
#include "data/records.h"

namespace kestrand::bench {

// Pages of `page_length` lines (0: none) with a header and a footer, written to a file in
// blocks of 64 KiB.
class BarePages {
 public:
  BarePages(int page_length, std::string_view header, std::string_view footer, int footer_lines)
      : page_length_(page_length), header_(header), footer_(footer), footer_lines_(footer_lines) {}

  void Open(const char* path) {
    fd_ = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd_ < 0) std::abort();
    out_ = "\r";  // the list starts its destination afresh with a carriage return
    page_open_ = false;
  }
  void Print(std::string_view bytes, int lines) {
    if (!page_open_) StartPage();
    if (page_length_ > 0 && lines_ > 0 && lines_ + lines + footer_lines_ > page_length_) NewPage();
    Emit(bytes, lines);
  }
  void NewPage() {
    Emit(footer_, footer_lines_);
    StartPage();
  }
  void Close() {
    if (page_open_) Emit(footer_, footer_lines_);
    Flush();
    ::close(fd_);
  }

 private:
  void Emit(std::string_view bytes, int lines) {
    lines_ += lines;
    out_.append(bytes);
    if (out_.size() >= (1 << 16)) Flush();
  }
  void Flush() {
    if (::write(fd_, out_.data(), out_.size()) != static_cast<ssize_t>(out_.size())) std::abort();
    out_.clear();
  }
  void StartPage() {
    page_open_ = true;
    lines_ = 0;
    Emit(header_, 0);
  }

  int page_length_;
  std::string_view header_, footer_;
  int footer_lines_;
  int fd_ = -1;
  std::string out_;
  bool page_open_ = false;
  int lines_ = 0;
};

// The records of `file` in the order of its key index `index`, one `Row` at a time.
template <class Row>
class BareQuery {
 public:
  BareQuery(const char* file, const char* index) {
    if (sqlite3_open_v2(file, &db_, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) std::abort();
    std::string key = IndexExpression(db_, index);
    std::string sql = "SELECT data FROM records WHERE " + key + ">=x'' ORDER BY " + key + ",recno";
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &s_, nullptr) != SQLITE_OK) std::abort();
  }
  ~BareQuery() {
    sqlite3_finalize(s_);
    sqlite3_close(db_);
  }
  BareQuery(const BareQuery&) = delete;
  BareQuery& operator=(const BareQuery&) = delete;
  bool Next(Row* row) {
    if (sqlite3_step(s_) != SQLITE_ROW) return false;
    std::memcpy(row, sqlite3_column_blob(s_, 0), sizeof *row);
    return true;
  }

 private:
  sqlite3* db_ = nullptr;
  sqlite3_stmt* s_ = nullptr;
};

// Weapon row `i` of the lists' benchmarks: a third of them Clan, names in key order.
inline data::WepRecord ListWeapon(long i) {
  data::WepRecord w;
  for (const FieldInfo& f : data::WepLayout().fields) ClearField(f, reinterpret_cast<uint8_t*>(&w));
  char text[32];
  w.TECH = i % 3 == 0 ? "C" : "I";
  std::snprintf(text, sizeof text, "W%06ld", i);
  w.SHORT = text;
  std::snprintf(text, sizeof text, "Weapon %06ld", i);
  w.ITEM = text;
  w.HEAT = static_cast<double>(i % 20);
  w.DAM = "5";
  w.MIN = "-";
  w.SHRT = "1-3";
  w.MED = "4-6";
  w.LONG = "7-9";
  w.TONS = static_cast<double>(i % 40) * 0.5;
  w.CRT = static_cast<double>(1 + i % 5);
  w.AMMO = "10";
  return w;
}

// A number as the lists' pictures show it: right-aligned in `width`, '#' when it does not fit.
inline std::string_view BareNumber(char* buf, int width, double value, int decimals = 0) {
  char text[32];
  int n = std::snprintf(text, sizeof text, "%.*f", decimals, value);
  if (n > width) {
    std::memset(buf, '#', static_cast<size_t>(width));
  } else {
    std::memset(buf, ' ', static_cast<size_t>(width - n));
    std::memcpy(buf + width - n, text, static_cast<size_t>(n));
  }
  return {buf, static_cast<size_t>(width)};
}

// The weapons list of WEP1.DAT in the current directory, to `path`.
inline void BareWeaponList(const char* path) {
  BareQuery<data::WepRecord> q("WEP1.DAT", "key_SHORT_KEY");
  BarePages pages(59, "\r", "\r\n\f", 1);
  pages.Open(path);
  auto header = [&](const data::WepRecord& w) {
    char line[128];
    std::snprintf(line, sizeof line, "\r\n\r\n\r%28sTech Base: %-15s\n\r\n\r\n", "",
                  w.TECH.bytes[0] == 'I' ? "Inner Shpere" : "Clan");
    pages.Print(line + std::string("\rShort     Item                Heat Dam. Min  S.R.   M.R.  ") +
                    "L.R.  Tons  Crt. Ammo\n\r" + std::string(79, '-') + "\n",
                7);
  };
  data::WepRecord w, next;
  bool have = q.Next(&w);
  header(w);
  char line[128], heat[2], tons[4], crt[2];
  while (have) {
    int n = std::snprintf(line, sizeof line,
                          "\r%-8.8s  %-20.20s %.2s  %-3.3s  %-2.2s   %-5.5s %-5.5s %-5.5s  %.4s   "
                          "%.2s  %-4.4s\n",
                          w.SHORT.bytes, w.ITEM.bytes, BareNumber(heat, 2, w.HEAT).data(),
                          w.DAM.bytes, w.MIN.bytes, w.SHRT.bytes, w.MED.bytes, w.LONG.bytes,
                          BareNumber(tons, 4, w.TONS, 1).data(), BareNumber(crt, 2, w.CRT).data(),
                          w.AMMO.bytes);
    pages.Print(std::string_view(line, static_cast<size_t>(n)), 1);
    have = q.Next(&next);
    if (!have) break;
    if (std::memcmp(next.TECH.bytes, w.TECH.bytes, 1) != 0) {
      pages.Print("\r\n", 1);
      pages.NewPage();
      header(next);
    }
    w = next;
  }
  pages.Print("\r\n", 1);
  pages.Print("\r", 0);
  pages.Close();
}

// The mech list of `mech_file`, to `path`: groups by tech base, then class, each group ending
// its page.
inline void BareMechList(const char* mech_file, const char* path) {
  BareQuery<data::MecRecord> q(mech_file, "key_MECH_TONNS");
  BarePages pages(0, "\r", "\r                         * - Mech is Equiped With MASC.\n\r\n\f", 2);
  pages.Open(path);
  char line[160];
  auto tech = [&](const data::MecRecord& m) {
    int n = std::snprintf(line, sizeof line, "\r%29sTech Base: %-12s\n\r\n", "",
                          m.TECH_BASE.bytes[0] == 'I' ? "Inner Sphere" : "Clan");
    pages.Print(std::string_view(line, static_cast<size_t>(n)), 2);
  };
  auto cls = [&](const data::MecRecord& m) {
    int n = std::snprintf(
        line, sizeof line,
        "\r\n\r%34sClass %-8.8s\n\r\n\r\n\rMech Name               Tonnage  Class  Type  Walk  "
        "Run  Jump  HeatPoints  Armor\n",
        "", m.CLASS.bytes);
    pages.Print(std::string_view(line, static_cast<size_t>(n)), 5);
  };
  data::MecRecord m, next;
  bool have = q.Next(&m);
  tech(m);
  cls(m);
  char tons[3], walk[2], run[2], jump[2], heat[2], armour[3];
  while (have) {
    const char* type = m.MEC_TYPE.bytes[0] == 'N'   ? "Std"
                       : m.MEC_TYPE.bytes[0] == 'Q' ? "Quad"
                                                    : "";
    const double total = m.A_HEAD + m.A_LTF + m.A_LTR + m.A_RTF + m.A_RTR + m.A_CTF + m.A_CTR +
                         m.A_RA + m.A_RL + m.A_LA + m.A_LL;
    int n = std::snprintf(
        line, sizeof line,
        "\r%-25.25s %.3s  %-8.8s  %-4s   %.2s%s  %.2s    %.2s      %.2s        %.3s\n",
        m.MECH_NAME.bytes, BareNumber(tons, 3, m.TONNAGE).data(), m.CLASS.bytes, type,
        BareNumber(walk, 2, m.WALK).data(), m.MASC.bytes[0] == 'Y' ? "*" : " ",
        BareNumber(run, 2, m.RUN).data(), BareNumber(jump, 2, m.JUMP).data(),
        BareNumber(heat, 2, m.HEAT_POINT).data(), BareNumber(armour, 3, total).data());
    pages.Print(std::string_view(line, static_cast<size_t>(n)), 1);
    have = q.Next(&next);
    if (!have) break;
    const bool new_tech = std::memcmp(next.TECH_BASE.bytes, m.TECH_BASE.bytes, 1) != 0;
    const bool new_class = std::memcmp(next.CLASS.bytes, m.CLASS.bytes, sizeof m.CLASS) != 0;
    if (new_tech || new_class) {
      pages.Print("\r\n", 1);  // the class group's footer, on its page end
      pages.NewPage();
      if (new_tech) {
        pages.Print("\r\n", 1);
        pages.NewPage();
        tech(next);
      }
      cls(next);
    }
    m = next;
  }
  pages.Print("\r\n", 1);
  pages.Print("\r\n", 1);
  pages.Print("\r", 0);
  pages.Close();
}

}  // namespace kestrand::bench
