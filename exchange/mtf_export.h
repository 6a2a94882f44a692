// A stored mech as a design file of the community's format: the header values, the armour per
// location, the weapon list with locations and rear mounts, and every location's slots, each of
// our labels written as the format's name (exchange/mtf_names.h).
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "data/records.h"
#include "exchange/mtf.h"
#include "exchange/mtf_names.h"

namespace kestrand::exchange {

// The design the record states. The weapon list holds every entry of the mech's list in its
// order (ammunition, equipment and jump jets too), so that reading the file back gives the
// same list. False, with `why` naming the label or item, when the names table has no name for
// one of them or the record has no name to write.
bool DesignOf(const data::MecRecord& mec, const exchange::mtf::Names& names,
              exchange::mtf::Design* design, std::string* why);

// What a design file holds that the mech record has no field for (the kept lines, the omni
// flag, the file's chassis and model, its spellings, pod marks and weapon notes), as the text
// kept beside the record.
std::string KeptText(const exchange::mtf::Design& design, const exchange::mtf::Names& names);

// Puts what was kept back into the design of the record: the kept lines and omni flag; the
// file's chassis and model while they still make the record's name; the file's spelling, pod
// mark and note of each line that still means the same item in the same location (the first
// unused one in the file's order), so that a design edited since keeps what still applies.
void ApplyKept(std::string_view kept, const data::MecRecord& mec, const exchange::mtf::Names& names,
               exchange::mtf::Design* design);

// The file text of the mech: DesignOf, ApplyKept with the text kept beside the record (empty:
// none), then the format's writer with the era and rules level the design's technology gives
// where nothing kept says them.
bool ExportText(const data::MecRecord& mec, const exchange::mtf::Names& names,
                std::string_view kept, std::string* text, std::string* why);

// ExportText for many mechs in a row: what the names table says of each label is looked up once
// for all of them, and the design's lists keep their room from one mech to the next.
class Exporter {
 public:
  explicit Exporter(const exchange::mtf::Names& names);
  ~Exporter();
  Exporter(const Exporter&) = delete;
  Exporter& operator=(const Exporter&) = delete;
  // As ExportText.
  bool Text(const data::MecRecord& mec, std::string_view kept, std::string* text, std::string* why);

 private:
  struct Reused;
  const exchange::mtf::Names& names_;
  std::unique_ptr<Reused> reused_;
};

// A CP437 text as UTF-8, and the other way (text that is not UTF-8 is read as Latin-1; a
// character our files cannot hold becomes "?").
std::string NameToUtf8(std::string_view cp437);
std::string NameFromFile(std::string_view text);

}  // namespace kestrand::exchange
