// The list and form engines and the palette as the reference tables name them: each table is a
// constant ListSpec and FormSpec written with these short names inside kestrand::tables.
#pragma once

#include "ui/form_pattern.h"
#include "ui/list_pattern.h"
#include "ui/palette.h"

namespace kestrand::tables {

using ui::Entry;
using ui::Form;
using ui::FormSpec;
using ui::Go;
using ui::kBarAttr;
using ui::kFormAttr;
using ui::kHeadingAttr;
using ui::kListAttr;
using ui::kTitleAttr;
using ui::ListSpec;
using ui::RefusedKey;
using ui::TableForm;

}  // namespace kestrand::tables
