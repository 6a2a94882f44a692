// The record form every table form and notice of the program follows: add, change or delete
// the record in a file's buffer, with the check against other stations right before the write.
// A form is a constant FormSpec; RunForm does the rest.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/picture.h"
#include "runtime/record_file.h"
#include "runtime/screen.h"
#include "tables/list_pattern.h"

namespace kestrand::tables {

// A field check: nothing when the value is accepted; otherwise the cursor stays on the field
// with a beep, and a non-empty text goes to the message line.
using FieldCheck = std::optional<std::string> (*)();

// One entry field: its label and where it stands, its picture and the record field it edits.
struct FormEntry {
  int row;
  int label_col;
  std::string_view label;
  int col;
  Picture pic;
  screen::Binding (*bind)();
  // Runs when the field is completed forwards (Enter, Tab, Down or a Ctrl-Enter pass).
  FieldCheck check = nullptr;
};

struct FormSpec {
  RecordFile& (*file)() = nullptr;
  void* buffer = nullptr;  // the file's record buffer
  screen::WindowSpec window = {};
  Decoration decoration = {};
  int message_row = 0;  // 0: the form has no message line
  int message_col = 0;
  int message_width = 30;
  uint8_t entry_attr = 0;
  std::vector<FormEntry> entries = {};
};

// Field numbers: 1 the invisible first field, 2 .. entries+1 the entries, then the invisible
// save field and the invisible pause that confirms a delete.
//
// On entry ACTION is 1 (add the buffer), 2 (change) or 3 (delete); for 2 and 3 the file's
// current record is the one in the buffer. On return ACTION is 0 when the record was written or
// deleted and unchanged when the form was left; after an add the new record is current.
void RunForm(const FormSpec& desc);

}  // namespace kestrand::tables
