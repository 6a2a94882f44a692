// The mech facts several floors show, computed from the record alone.
#include "data/mech_facts.h"

namespace kestrand::data {

double ArmourTotal(const MecRecord& mec) {
  return mec.A_HEAD + mec.A_CTF + mec.A_CTR + mec.A_LTF + mec.A_LTR + mec.A_RTF + mec.A_RTR +
         mec.A_LA + mec.A_RA + mec.A_LL + mec.A_RL;
}

bool IsClan(const MecRecord& mec) {
  return mec.TECH_BASE != "I";
}

// Both names are string literals, so the returned view stays valid for the whole run.
std::string_view TechBaseName(bool clan) {
  return clan ? "Clan" : "Inner Sphere";
}

std::string_view TechBaseShortName(bool clan) {
  return clan ? "Clan" : "Inner";
}

// An unknown type gives an empty text here, although KindOf takes the same record as standard;
// only "N" itself yields "Std".
std::string_view TypeShortName(const MecRecord& mec) {
  if (mec.MEC_TYPE == "N") return "Std";
  if (mec.MEC_TYPE == "Q") return "Quad";
  return "";
}

}  // namespace kestrand::data
