// CSV rows to record images and back, generic over a record layout's field table.
#include "exchange/table_csv.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace kestrand::exchange {
namespace {

// Converts between CSV text and fixed-length record images, with the layout's field table deciding
// columns, ranges and sizes. On the way in, ParseCsv splits the text into rows that remember their
// line, the header is matched to field elements, and then each row is checked cell by cell into a
// scratch record that is copied out only if every cell passed. On the way out, CsvHeader and
// RecordCells walk the fields in one common order and CsvLine quotes what ParseCsv would otherwise
// split. Messages gather in the caller's list up to this cap. VisibleText stands apart and makes
// arbitrary bytes printable.
constexpr size_t kMaxErrors = 20;

char Upper(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Upper(a[i]) != Upper(b[i])) return false;
  return true;
}

// The result is a view into `s`, so it must not outlive the text behind it.
std::string_view Trim(std::string_view s) {
  size_t b = s.find_first_not_of(" \t");
  if (b == std::string_view::npos) return {};
  size_t e = s.find_last_not_of(" \t");
  return s.substr(b, e - b + 1);
}

// Elements count from 1, and only arrays carry the index: NAME for a single field, NAME[3] for the
// third of several.
std::string ColumnName(const FieldInfo& f, int k) {
  std::string name = f.name;
  if (f.count > 1) name += "[" + std::to_string(k) + "]";
  return name;
}

std::string Quoted(std::string_view s) {
  return "\"" + std::string(s) + "\"";
}

std::string RangeText(const FieldInfo& f) {
  switch (f.kind) {
    case FieldKind::kByte:
      return "0 to 255";
    case FieldKind::kShort:
      return "-32768 to 32767";
    default: {
      // `digits` counts whole and decimal places together: 5 digits with 2 decimals give "-999.99
      // to 999.99", and 2 with 2 give "-0.99 to 0.99".
      std::string nines(f.digits - f.decimals, '9');
      if (nines.empty()) nines = "0";
      if (f.decimals > 0) nines += "." + std::string(f.decimals, '9');
      return "-" + nines + " to " + nines;
    }
  }
}

// Empty when `cell` is a number the field holds exactly; otherwise what is wrong with it.
std::string CheckNumber(const FieldInfo& f, std::string_view cell) {
  std::string_view s = Trim(cell);
  // A blank cell is accepted for a number field.
  if (s.empty()) return {};
  size_t i = 0;
  bool negative = false;
  if (s[i] == '+' || s[i] == '-') negative = s[i++] == '-';
  std::string_view whole, fraction;
  size_t start = i;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
  whole = s.substr(start, i - start);
  // Either side of the point may be missing, so "5." and ".5" pass; the test below refuses a lone
  // "." or a lone sign.
  if (i < s.size() && s[i] == '.') {
    start = ++i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
    fraction = s.substr(start, i - start);
  }
  if (i != s.size() || (whole.empty() && fraction.empty()))
    return Quoted(cell) + " is not a number";

  // Byte and short fields hold no decimals, so "3.0" passes for them and "3.5" does not.
  int decimals = f.kind == FieldKind::kDecimal ? f.decimals : 0;
  // Only digits that would be lost count as a fault: with 2 decimals "1.500" passes and "1.505" is
  // refused.
  if (fraction.size() > static_cast<size_t>(decimals) &&
      fraction.substr(decimals).find_first_not_of('0') != std::string_view::npos) {
    if (decimals == 0) return Quoted(cell) + " is not a whole number";
    return Quoted(cell) + " has more decimals than the field holds (" + std::to_string(decimals) +
           ")";
  }
  // Leading zeros go before the digits are counted, or "00012" would seem too long for a field of
  // three whole digits.
  size_t first = whole.find_first_not_of('0');
  whole = first == std::string_view::npos ? std::string_view() : whole.substr(first);
  bool zero = whole.empty() && fraction.find_first_not_of('0') == std::string_view::npos;
  bool in_range;
  if (f.kind == FieldKind::kDecimal) {
    in_range = whole.size() <= static_cast<size_t>(f.digits - f.decimals);
  } else {
    // More than six digits become 1000000, which lies outside both ranges with either sign, so
    // stoll never meets a number it cannot hold.
    long long v = whole.size() > 6 ? 1000000 : (whole.empty() ? 0 : std::stoll(std::string(whole)));
    if (negative) v = -v;
    in_range = f.kind == FieldKind::kByte ? (v >= 0 && v <= 255) : (v >= -32768 && v <= 32767);
  }
  if (zero) in_range = true;
  if (!in_range) return Quoted(cell) + " is out of range (" + RangeText(f) + ")";
  return {};
}

// Which field element each column fills.
struct Column {
  // Index into the layout's fields; -1 while no field matches the header cell.
  int field;
  // Counted from 1, unlike the `seen` flags, which are read at element - 1.
  int element;
};

// The columns the header left out, given which elements it names; an array left out whole is
// one entry NAME[1..n].
std::vector<std::string> MissingColumns(const RecordLayout& layout,
                                        const std::vector<std::vector<bool>>& seen) {
  std::vector<std::string> missing;
  for (size_t fi = 0; fi < layout.fields.size(); ++fi) {
    const FieldInfo& f = layout.fields[fi];
    const std::vector<bool>& named = seen[fi];
    // An array with some elements named falls through to the loop below: of three with only [2]
    // named, [1] and [3] are listed singly.
    if (f.count > 1 && std::find(named.begin(), named.end(), true) == named.end()) {
      missing.push_back(std::string(f.name) + "[1.." + std::to_string(f.count) + "]");
      continue;
    }
    for (int k = 1; k <= f.count; ++k)
      if (!named[static_cast<size_t>(k - 1)]) missing.push_back(ColumnName(f, k));
  }
  return missing;
}

// The length of the valid UTF-8 character at the front of `s` that a terminal shows as text: 0
// for a byte that starts none, and for the C1 controls.
size_t Utf8Length(std::string_view s) {
  // char may be signed, and a byte above 127 would then compare as negative.
  auto c = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
  unsigned char lead = c(0);
  // C0 and C1 could only start over-long forms, and F5 upward would lie beyond U+10FFFF, so none
  // of them is a lead byte.
  size_t n = lead >= 0xC2 && lead <= 0xDF   ? 2
             : lead >= 0xE0 && lead <= 0xEF ? 3
             : lead >= 0xF0 && lead <= 0xF4 ? 4
                                            : 0;
  // A character cut off by the end of the text counts as invalid, which also keeps the reads below
  // inside `s`.
  if (n == 0 || s.size() < n) return 0;
  for (size_t i = 1; i < n; ++i)
    if ((c(i) & 0xC0) != 0x80) return 0;
  if (lead == 0xC2 && c(1) < 0xA0) return 0;   // U+0080..U+009F
  if (lead == 0xE0 && c(1) < 0xA0) return 0;   // over-long
  if (lead == 0xED && c(1) >= 0xA0) return 0;  // surrogates
  if (lead == 0xF0 && c(1) < 0x90) return 0;   // over-long
  if (lead == 0xF4 && c(1) >= 0x90) return 0;  // beyond U+10FFFF
  return n;
}

}  // namespace

// Accepts \n, \r and \r\n as line ends. On a false return `rows` may still hold the rows read
// before the fault.
bool ParseCsv(std::string_view text, std::vector<CsvRow>* rows, std::string* error) {
  rows->clear();
  size_t i = 0;
  int line = 1;
  auto at_line_end = [&](size_t p) {
    return p >= text.size() || text[p] == '\n' || text[p] == '\r';
  };
  // Takes \r\n as one line end, so the line count stays that of an editor.
  auto skip_line_end = [&]() {
    if (i < text.size() && text[i] == '\r') ++i;
    if (i < text.size() && text[i] == '\n') ++i;
    ++line;
  };
  while (i < text.size()) {
    // Empty lines give no row but are counted, so later messages name the right line.
    if (at_line_end(i)) {  // an empty line
      skip_line_end();
      continue;
    }
    // The row keeps the line it starts on, even when a quoted cell carries it over several lines.
    CsvRow row{line, {}};
    while (true) {
      std::string cell;
      // A quote opens a quoted cell only as its first character; further in, it is plain text.
      if (i < text.size() && text[i] == '"') {
        // Remembered because an unclosed cell runs to the end of the text, and the line reached
        // there would not help to find it.
        int quote_line = line;
        ++i;
        while (true) {
          if (i >= text.size()) {
            *error = "line " + std::to_string(quote_line) + ": a quoted cell is never closed";
            return false;
          }
          char c = text[i++];
          if (c == '"') {
            // A doubled quote stands for one quote in the cell and does not close it.
            if (i < text.size() && text[i] == '"') {
              cell += '"';
              ++i;
              continue;
            }
            break;
          }
          // In \r\n only the \n counts; a \r alone counts as a line of its own.
          if (c == '\n' || (c == '\r' && (i >= text.size() || text[i] != '\n'))) ++line;
          cell += c;
        }
        if (i < text.size() && text[i] != ',' && !at_line_end(i)) {
          *error = "line " + std::to_string(line) + ": text after the closing quote of a cell";
          return false;
        }
      } else {
        while (i < text.size() && text[i] != ',' && !at_line_end(i)) cell += text[i++];
      }
      row.cells.push_back(std::move(cell));
      // A comma promises another cell, even at the end of a line: "a," gives two cells, the second
      // empty.
      if (i < text.size() && text[i] == ',') {
        ++i;
        continue;
      }
      break;
    }
    rows->push_back(std::move(row));
    if (i < text.size()) skip_line_end();
  }
  return true;
}

std::string CsvLine(const std::vector<std::string>& cells) {
  std::string out;
  for (size_t c = 0; c < cells.size(); ++c) {
    if (c > 0) out += ',';
    const std::string& s = cells[c];
    // Leading blanks are quoted too: spreadsheets drop them from unquoted cells.
    bool quote = s.find_first_of(",\"\r\n") != std::string::npos || (!s.empty() && s[0] == ' ');
    if (!quote) {
      out += s;
      continue;
    }
    out += '"';
    // Quotes inside are doubled, so a"b is written as "a""b" and ParseCsv reads it back unchanged.
    for (char ch : s) {
      if (ch == '"') out += '"';
      out += ch;
    }
    out += '"';
  }
  out += '\n';
  return out;
}

std::vector<std::string> CsvHeader(const RecordLayout& layout) {
  std::vector<std::string> names;
  for (const FieldInfo& f : layout.fields)
    for (int k = 1; k <= f.count; ++k) names.push_back(ColumnName(f, k));
  return names;
}

// Must keep the order of CsvHeader, fields first and elements from 1 within each, or values end up
// under the wrong names.
std::vector<std::string> RecordCells(const RecordLayout& layout, const uint8_t* record) {
  std::vector<std::string> cells;
  for (const FieldInfo& f : layout.fields)
    for (int k = 1; k <= f.count; ++k) cells.push_back(FieldText(f, record, k));
  return cells;
}

// Good rows are kept even when others fail, so a caller has to look at `errors` and not only at
// `records`. `errors` must come in empty: it is not cleared here, and an older message would end
// the import after the header.
void RecordsFromCsv(const RecordLayout& layout, std::string_view text,
                    std::vector<std::vector<uint8_t>>* records, std::vector<std::string>* errors,
                    std::vector<int>* lines, const CsvImportOptions& options) {
  records->clear();
  if (lines) lines->clear();
  // Messages beyond the cap are dropped, but their rows are still left out, since `good` and not
  // the list decides that.
  auto fail = [&](std::string message) {
    if (errors->size() < kMaxErrors) errors->push_back(std::move(message));
  };
  std::vector<CsvRow> rows;
  std::string error;
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);  // a spreadsheet's UTF-8 mark
  if (!ParseCsv(text, &rows, &error)) return fail(error);
  if (rows.empty()) return fail("the file is empty: the first row must name the columns");

  // The header: every column names one field element, each at most once.
  std::vector<Column> columns;
  std::vector<std::vector<bool>> seen(layout.fields.size());
  for (size_t i = 0; i < layout.fields.size(); ++i) seen[i].resize(layout.fields[i].count);
  const CsvRow& header = rows.front();
  for (size_t c = 0; c < header.cells.size(); ++c) {
    std::string_view name = Trim(header.cells[c]);
    Column column{-1, 0};
    for (size_t fi = 0; fi < layout.fields.size() && column.field < 0; ++fi) {
      const FieldInfo& f = layout.fields[fi];
      for (int k = 1; k <= f.count; ++k) {
        if (SameName(name, ColumnName(f, k)) || (f.count == 1 && SameName(name, f.name))) {
          column = Column{static_cast<int>(fi), k};
          break;
        }
      }
    }
    std::string where = "row " + std::to_string(header.line) + ", column " + std::to_string(c + 1);
    if (column.field < 0) {
      fail(where + ": " + Quoted(name) + " is not a field of " + layout.prefix);
    } else if (seen[column.field][column.element - 1]) {
      fail(where + ": " + Quoted(name) + " appears twice");
    } else {
      seen[column.field][column.element - 1] = true;
    }
    // An unmatched column is added too, so that `columns` keeps step with the header's cells; the
    // return below stops its -1 from being used as an index.
    columns.push_back(column);
  }
  if (!errors->empty()) return;
  std::vector<std::string> missing = MissingColumns(layout, seen);
  // Filled before the refusal, so the caller gets the full list in either case, while the message
  // names 20 at most: 25 missing read as 20 names "and 5 more".
  if (options.missing != nullptr) *options.missing = missing;
  if (!missing.empty() && !options.allow_missing) {
    constexpr size_t kNamed = 20;  // a header with hardly a column would name them all
    std::string names;
    for (size_t i = 0; i < missing.size() && i < kNamed; ++i)
      names += (i == 0 ? "" : ", ") + missing[i];
    if (missing.size() > kNamed)
      names += " and " + std::to_string(missing.size() - kNamed) + " more";
    return fail("row " + std::to_string(header.line) + ": the header has no column for " + names +
                " (every record would hold blank or zero there)");
  }

  // One buffer serves all rows; push_back copies it.
  std::vector<uint8_t> record(layout.length);
  for (size_t r = 1; r < rows.size(); ++r) {
    const CsvRow& row = rows[r];
    // Rows of blank cells alone, such as ",,,", are passed over without a message.
    bool all_empty = true;
    for (const std::string& cell : row.cells) all_empty = all_empty && Trim(cell).empty();
    if (all_empty) continue;
    std::string where = "row " + std::to_string(row.line);
    if (row.cells.size() != columns.size()) {
      fail(where + ": " + std::to_string(row.cells.size()) + " cells, the header has " +
           std::to_string(columns.size()));
      continue;
    }
    // Without this, a field with no column would carry over the value of the row before.
    for (const FieldInfo& f : layout.fields) ClearField(f, record.data());
    // The loop goes on after a bad cell, so that one pass reports every fault in the row.
    bool good = true;
    for (size_t c = 0; c < columns.size(); ++c) {
      const FieldInfo& f = layout.fields[columns[c].field];
      const std::string& cell = row.cells[c];
      std::string problem;
      if (f.kind == FieldKind::kString) {
        // Trailing blanks do not count towards the length: "AB   " fits a field of two.
        size_t n = cell.find_last_not_of(' ');
        n = n == std::string::npos ? 0 : n + 1;
        if (n > f.size)
          problem = Quoted(cell) + " is " + std::to_string(n) +
                    " characters long; the field holds " + std::to_string(f.size);
      } else {
        problem = CheckNumber(f, cell);
      }
      // Text keeps its leading blanks; numbers are trimmed just as CheckNumber trimmed them.
      std::string_view value = f.kind == FieldKind::kString ? std::string_view(cell) : Trim(cell);
      // The record is written only after the cell has passed its check; a refusal by SetFieldText
      // itself is still reported.
      if (problem.empty() && !SetFieldText(f, record.data(), value, columns[c].element))
        problem = Quoted(cell) + " is not a number";
      if (!problem.empty()) {
        fail(where + ", column " + std::to_string(c + 1) + " (" +
             ColumnName(f, columns[c].element) + "): " + problem);
        good = false;
      }
    }
    if (!good) continue;
    records->push_back(record);
    if (lines) lines->push_back(row.line);
  }
}

// `limit` counts characters shown, not bytes: a UTF-8 character or a whole escape counts as one.
// With a limit of 3, "abcd" gives "abc..." and "abc" stays as it is.
std::string VisibleText(std::string_view text, size_t limit, bool quoting) {
  static const char* kHex = "0123456789ABCDEF";
  std::string out;
  size_t shown = 0;
  for (size_t i = 0; i < text.size();) {
    if (shown++ == limit) {
      out += "...";
      break;
    }
    unsigned char b = static_cast<unsigned char>(text[i]);
    // The backslash is escaped as well, so that a literal \x0A in the text cannot be taken for an
    // escaped byte.
    if (b == '\\' || (quoting && b == '"')) {
      out += '\\';
      out += static_cast<char>(b);
      ++i;
    } else if (b >= 0x20 && b < 0x7F) {
      out += static_cast<char>(b);
      ++i;
    } else if (size_t n = b >= 0x80 ? Utf8Length(text.substr(i)) : 0; n > 0) {
      out.append(text.substr(i, n));
      i += n;
    } else {
      // Control bytes and invalid UTF-8 appear as two hex digits, a line feed as \x0A. Only one
      // byte is consumed, so the next is judged afresh and valid text after a broken character
      // survives.
      out += "\\x";
      out += kHex[b >> 4];
      out += kHex[b & 15];
      ++i;
    }
  }
  return out;
}

// With no records the result is the header line alone.
std::string CsvFromRecords(const RecordLayout& layout,
                           const std::vector<std::vector<uint8_t>>& records) {
  std::string out = CsvLine(CsvHeader(layout));
  for (const std::vector<uint8_t>& record : records)
    out += CsvLine(RecordCells(layout, record.data()));
  return out;
}

}  // namespace kestrand::exchange
