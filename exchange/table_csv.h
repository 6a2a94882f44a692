// Tables as CSV text: any data file's records to rows of text and back, driven by its field
// table alone, for the table converter (kestrand-data) that lets players edit tables in a
// spreadsheet. Bytes are kept as they are (the program's text is code page 437).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/record_file.h"

namespace kestrand::exchange {

// One parsed CSV row with the file line it starts on (1 = the first line).
struct CsvRow {
  int line;
  std::vector<std::string> cells;
};

// Splits CSV text into rows: cells separated by commas, a cell in double quotes may hold commas,
// line breaks and doubled quotes; lines end in LF, CR LF or CR. Empty lines are skipped. Returns
// false with `error` set for a quote left open or text after a closing quote.
bool ParseCsv(std::string_view text, std::vector<CsvRow>* rows, std::string* error);
// One CSV line (with its LF), quoting the cells that need it.
std::string CsvLine(const std::vector<std::string>& cells);

// Column names of a layout: the field names, NAME[1]..NAME[n] for an array field.
std::vector<std::string> CsvHeader(const RecordLayout& layout);
// The cells of one record image, in the order of CsvHeader.
std::vector<std::string> RecordCells(const RecordLayout& layout, const uint8_t* record);

struct CsvImportOptions {
  // Fields without a column are left blank or zero; otherwise a header that lacks one is refused.
  bool allow_missing = false;
  // Receives the columns the header lacks (arrays whose every element is missing as NAME[1..n]).
  std::vector<std::string>* missing = nullptr;
};

// Builds record images from CSV text whose first row names the columns (field names matched
// without regard to case). Every cell is checked: a number that does not parse, has more decimals
// than its field or lies outside its range, a text longer than its field, a row with too many or
// too few cells, an unknown or repeated column, and (unless allowed) a field without a column.
// Each problem adds one message naming the row (file line) and the column; the records are only
// complete when `errors` stays empty. Rows whose cells are all empty are skipped. `lines`, when
// given, receives the file line of each record. Messages hold the text's bytes as they are (see
// VisibleText).
void RecordsFromCsv(const RecordLayout& layout, std::string_view text,
                    std::vector<std::vector<uint8_t>>* records, std::vector<std::string>* errors,
                    std::vector<int>* lines = nullptr, const CsvImportOptions& options = {});

// `text` safe to show on a terminal: control bytes (below 0x20 and DEL), the C1 controls written
// in UTF-8 and every byte that is not part of valid UTF-8 as \xNN, a backslash as \\; the rest
// as it is. With `quoting`, a double quote is written \"; after `limit` characters the rest
// becomes "...".
std::string VisibleText(std::string_view text, size_t limit = std::string_view::npos,
                        bool quoting = false);

// The whole table as CSV text: the header row, then every record.
std::string CsvFromRecords(const RecordLayout& layout,
                           const std::vector<std::vector<uint8_t>>& records);

}  // namespace kestrand::exchange
