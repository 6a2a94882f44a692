// The design rules a stored mech or a design file breaks, found by the rule functions the
// editor runs (design/rules.h, the slot model) against the reference tables: for the `check`
// command of kestrand-data.
#pragma once

#include <string>
#include <vector>

#include "data/records.h"
#include "exchange/mtf.h"
#include "exchange/mtf_import.h"
#include "exchange/mtf_names.h"

namespace kestrand::exchange {

// One broken rule: where ("Left Arm"; empty for the design as a whole) and what, with the
// figures ("armour 12 above the maximum of 9").
struct Finding {
  std::string place;
  std::string text;
  Rule rule = Rule::kOther;  // with `part`, what a design file's check reports once
  int part = -1;
};

// Every rule the record breaks: a tonnage without a row in INTERNAL.DAT or an engine rating
// without one in ENGINES.DAT (then nothing else can be figured), weight over the tonnage,
// more slots used in a location than it holds, critical slots over the design's total, armour
// over a location's maximum (rear: over what the front leaves), fewer heat sinks than
// design::kMinimumHeatSinks, an item the weapons table lacks or has only for the other
// technology base, and a walk that the engine rating and tonnage do not give.
std::vector<Finding> MechFindings(const data::MecRecord& mec, const Tables& tables);

// The same for a design file that exchange::mtf::Parse has read, built as the import builds it
// but going on past the refusals a Breach describes: each of those with its file line, and a
// walk the file states that the rating and tonnage do not give, in the order of their lines;
// then the findings of the built record that none of them reports already. A refusal that leaves
// nothing to check (an unknown item, a tonnage or engine without a row) is the only finding.
std::vector<Finding> DesignFindings(const exchange::mtf::Design& design, const Tables& tables,
                                    const exchange::mtf::Names& names);

}  // namespace kestrand::exchange
