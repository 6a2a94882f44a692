// Fuzzes opening a data file: the input is either a whole file (when it starts like an SQLite
// database) or a list of byte patches to a sound data file. Whatever it is, opening, rebuilding
// the keys, walking, reading and writing must end with a code, never a crash or a hang.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "runtime/fields.h"
#include "runtime/record_file.h"

namespace {

using namespace kestrand;

struct Part {
  String<4> NAME;
  String<2> CODE;
  Decimal<3, 0> NUM;
  Short VALUE;
};

const RecordLayout& Layout() {
  static const RecordLayout layout = {
      "PRT",
      sizeof(Part),
      {{"NAME", FieldKind::kString, 0, 4, 0, 0, 1},
       {"CODE", FieldKind::kString, 4, 2, 0, 0, 1},
       {"NUM", FieldKind::kDecimal, 6, 2, 3, 0, 1},
       {"VALUE", FieldKind::kShort, 8, 2, 0, 0, 1}},
      {{"CODE_NUM", {1, 2}, false, false}, {"NUM", {2}, true, false}, {"VALUE", {3}, false, true}}};
  return layout;
}

std::string dir;
std::string sound;  // the bytes of a sound data file

std::string Path() {
  return dir + "/FUZZ.DAT";
}

void RemoveFiles() {
  for (const char* suffix : {"", "-journal", "-lock", "-rebuild", "-rebuild-journal"})
    std::remove((Path() + suffix).c_str());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Memory-backed when there is such a directory: every commit of the service syncs the disk.
  std::error_code ec;
  std::string base = std::filesystem::is_directory("/dev/shm", ec)
                         ? std::string("/dev/shm")
                         : std::filesystem::temp_directory_path().string();
  std::string t = base + "/kestrand-fuzz-XXXXXX";
  if (!mkdtemp(t.data())) abort();
  dir = t;
  std::atexit([] {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  });
  RecordFile::SetHoldInterval(0.01);
  Part buf;
  RecordFile f(Layout(), &buf);
  f.SetPath(Path());
  if (f.Create() != Err::kOk) abort();
  for (int i = 0; i < 60; ++i) {
    buf.NAME = "n" + std::to_string(i % 13);
    buf.CODE = i % 3 ? "IS" : "CL";
    buf.NUM = i;
    buf.VALUE = i * 37 - 900;
    if (f.Add() != Err::kOk) abort();
  }
  if (f.GetByPos(7) != Err::kOk || f.Delete() != Err::kOk) abort();
  f.Close();
  std::ifstream in(Path(), std::ios::binary);
  sound.assign(std::istreambuf_iterator<char>(in), {});
  RemoveFiles();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string file;
  if (size >= 16 && std::memcmp(data, "SQLite format 3", 16) == 0) {
    file.assign(reinterpret_cast<const char*>(data), size);
  } else {
    // Patches of three bytes: offset (two bytes, scaled over the file) and the new byte.
    file = sound;
    for (size_t i = 0; i + 3 <= size; i += 3) {
      size_t at = ((static_cast<size_t>(data[i]) << 8) | data[i + 1]) * file.size() / 65536;
      file[at] = static_cast<char>(data[i + 2]);
    }
    if (size % 3 == 1) file.resize(file.size() * data[size - 1] / 256);  // a truncation
  }
  RemoveFiles();
  {
    std::ofstream out(Path(), std::ios::binary);
    out.write(file.data(), static_cast<std::streamsize>(file.size()));
  }
  Part buf{};
  RecordFile f(Layout(), &buf);
  f.SetPath(Path());
  Err e = f.Open(OpenMode::kShared);
  if (e == Err::kRebuildKeys) e = f.BuildKeys();
  if (e == Err::kOk) {
    for (KeyId key : {kRecordOrder, KeyId{0}, KeyId{1}, KeyId{2}}) {
      if (f.SetStart(key) != Err::kOk) break;
      for (int i = 0; i < 80 && f.Next() == Err::kOk; ++i) {
      }
      (void)f.SetEnd(key);
      for (int i = 0; i < 5 && f.Previous() == Err::kOk; ++i) {
      }
    }
    buf.NUM = 5;
    (void)f.Get(1);
    (void)f.Records();
    if (f.Hold(3) == Err::kOk) {
      buf.VALUE = 1;
      (void)f.Put();
    }
    (void)f.Add();
  }
  f.Close();
  return 0;
}
