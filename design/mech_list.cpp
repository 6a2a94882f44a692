// The mech lists, one for each mech kind: the mechs of one type in key order, with the editor of
// that kind behind Ins, Enter, Del and Ctrl-C, the mech view behind Ctrl-V, and typing locating
// a mech by its name.
#include <string>
#include <string_view>
#include <vector>

#include "data/mech_kind.h"
#include "data/records.h"
#include "design/design.h"
#include "runtime/keys.h"
#include "tables/mech_lists.h"
#include "ui/list_pattern.h"
#include "ui/palette.h"

namespace kestrand::design {
namespace {

using screen::Attr;
using screen::Frame;
using ui::ListSpec;
using ui::TextItem;

constexpr uint8_t kLegendAttr = ui::kTitleAttr;
// The locator's columns right of "Mech List", inside the frame.
constexpr int kLocatorChars = 18;

// What the lists of the kinds differ in: the type, the title and the editor.
struct MechListSpec {
  const data::MechKind& kind;
  std::vector<TextItem> title;  // window row 2
  void (*editor)();
};

const MechListSpec kStandardList{
    .kind = data::kStandard,
    .title = {{2, 16, "Create Battle Mech", ui::kTitleAttr}},
    .editor = MECH_UPD,
};
const MechListSpec kQuadList{
    .kind = data::kQuad,
    .title = {{2, 15, "Create ", ui::kTitleAttr},
              {2, 22, "Quad", ui::kQuadTitleAttr},
              {2, 27, "Battle Mech", ui::kTitleAttr}},
    .editor = MECH_UPDQ,
};

ListSpec MechList(const MechListSpec& desc) {
  std::vector<TextItem> texts = desc.title;
  texts.insert(texts.end(), {
                                {3, 21, "Mech List"},
                                {5, 5, "Name"},
                                {5, 32, "Class"},
                                {5, 42, "Type"},
                                {20, 3, " INS ", ui::kLegendKeyAttr},
                                {20, 8, " to Add  ", kLegendAttr},
                                {20, 17, " ENTER ", ui::kLegendKeyAttr},
                                {20, 24, " to Edit  ", kLegendAttr},
                                {20, 34, " DEL ", ui::kLegendKeyAttr},
                                {20, 39, " to Delete", kLegendAttr},
                                {21, 16, " Ctrl-V ", ui::kLegendKeyAttr},
                                {21, 24, " to View Mech", kLegendAttr},
                            });
  // Typing locates a mech by its name, as on the print selection's lists; the text stands right
  // of the title, in the selection's locator colour.
  // The list is filled in where it stands (g++ 12 at -O3 warns of the hooks of a list passed
  // and destroyed as a temporary).
  ui::ListSpec list{
      .page_rows = 13,
      .window = {.rows = 22, .cols = 50, .attr = ui::kListAttr, .frame = Frame::kDouble},
      .decoration = {.texts = std::move(texts),
                     .dividers = {{4, Frame::kDouble}, {19, Frame::kSingle}}},
      .highlight_attr = ui::kBarAttr,
      .form = desc.editor,
      .extra_keys = {{.key = keys::kCtrlV, .run = MEC_VIEW}},
  };
  tables::MechListOfKind(
      desc.kind, {.row = 3, .col = 31, .max_chars = kLocatorChars, .attr = ui::kLocatorAttr}, list);
  return list;
}

void RunMechList(const MechListSpec& desc) {
  ui::RunList(MechList(desc));
}

}  // namespace
}  // namespace kestrand::design

void M_EDIT_TBL() {
  kestrand::design::RunMechList(kestrand::design::kStandardList);
}
void E_QUAD_TBL() {
  kestrand::design::RunMechList(kestrand::design::kQuadList);
}
