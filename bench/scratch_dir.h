// The scratch directory of a benchmark: made afresh under the temporary folder and removed with
// everything in it when its owner goes, so that no run leaves its files behind.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace kestrand::bench {

class ScratchDir {
 public:
  // "<temporary folder>/kestrand-<what>-XXXXXX"; with `shipped`, the shipped tables are copied
  // in. The program stops when either cannot be done: a benchmark on half a folder measures
  // nothing.
  explicit ScratchDir(const char* what, bool shipped = false) {
    std::string tmpl =
        (std::filesystem::temp_directory_path() / ("kestrand-" + std::string(what) + "-XXXXXX"))
            .string();
    if (mkdtemp(tmpl.data()) == nullptr) abort();
    path_ = tmpl;
    if (!shipped) return;
    for (const char* name : {"WEP1.DAT", "ENGINES.DAT", "INTERNAL.DAT"}) {
      std::error_code ec;
      std::filesystem::copy_file(std::filesystem::path(KESTRAND_SHIPPED_DIR) / name, path_ / name,
                                 ec);
      if (ec) abort();
    }
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  // Steps out first when the directory is the current one, which a removed folder cannot stay.
  ~ScratchDir() {
    std::error_code ec;
    const std::filesystem::path here = std::filesystem::current_path(ec);
    if (!ec && here.string().starts_with(path_.string()))
      std::filesystem::current_path(path_.parent_path(), ec);
    std::filesystem::remove_all(path_, ec);
  }

  const std::filesystem::path& path() const { return path_; }
  std::string operator/(const std::string& name) const { return (path_ / name).string(); }
  void Enter() const { std::filesystem::current_path(path_); }

 private:
  std::filesystem::path path_;
};

}  // namespace kestrand::bench
