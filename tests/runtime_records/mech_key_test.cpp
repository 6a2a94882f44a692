// The mech-shaped record: a 5-component key over 2181-byte records, walked in both directions.
#include <algorithm>
#include <tuple>
#include <vector>

#include "tests/runtime_records/mech_like.h"
#include "tests/runtime_records/test_files.h"

namespace kestrand::testing {
namespace {

TEST(MechKeyTest, FiveComponentKeyOrdersByTypeTechClassTonnageNameThenRecordNumber) {
  ScratchDir dir;
  MechLike buf{};
  RecordFile file(MechLikeLayout(), &buf);
  file.SetPath(dir.File("MECH.DAT"));
  ASSERT_EQ(file.Create(), Err::kOk);
  std::mt19937 rng(5);
  std::vector<MechLike> mechs;
  for (int i = 0; i < 300; ++i) mechs.push_back(RandomMech(rng, 20));  // many equal keys
  MechLike blank;
  std::memset(&blank, ' ', sizeof blank);
  blank.TONNAGE = 0;
  mechs.push_back(blank);  // stored, but in no key
  ASSERT_EQ(file.AddBatch(mechs.data(), mechs.size()), Err::kOk);
  EXPECT_EQ(file.Records(), 301);

  using Key = std::tuple<std::string, std::string, std::string, double, std::string, long>;
  std::vector<Key> expected;
  for (size_t i = 0; i + 1 < mechs.size(); ++i) {
    const MechLike& m = mechs[i];
    expected.emplace_back(m.MEC_TYPE.str(), m.TECH_BASE.str(), m.CLASS.str(), m.TONNAGE.value(),
                          m.MECH_NAME.str(), static_cast<long>(i + 1));
  }
  std::sort(expected.begin(), expected.end());
  std::vector<long> order;
  for (const Key& k : expected) order.push_back(std::get<5>(k));

  std::vector<long> forward, backward;
  ASSERT_EQ(file.SetStart(0), Err::kOk);
  while (file.Next() == Err::kOk) forward.push_back(file.Pointer());
  ASSERT_EQ(file.SetEnd(0), Err::kOk);
  while (file.Previous() == Err::kOk) backward.push_back(file.Pointer());
  std::reverse(backward.begin(), backward.end());
  EXPECT_EQ(forward, order);
  EXPECT_EQ(backward, order);

  // Positioning on a key prefix (type "Q", the rest lowest) finds the first quad.
  file.SetKeyLowest(0);
  buf.MEC_TYPE = "Q";
  ASSERT_EQ(file.SetKey(0), Err::kOk);
  ASSERT_EQ(file.Next(), Err::kOk);
  auto first_quad = std::find_if(expected.begin(), expected.end(),
                                 [](const Key& k) { return std::get<0>(k) == "Q"; });
  ASSERT_NE(first_quad, expected.end());
  EXPECT_EQ(file.Pointer(), std::get<5>(*first_quad));
  // An exact look-up of a repeated key finds the lowest record number.
  buf = mechs[order[10] - 1];
  ASSERT_EQ(file.Get(0), Err::kOk);
  long lowest = order[10];
  for (long r : order)
    if (std::memcmp(&mechs[r - 1], &buf, 39) == 0) lowest = std::min(lowest, r);
  EXPECT_EQ(file.Pointer(), lowest);
}

}  // namespace
}  // namespace kestrand::testing
