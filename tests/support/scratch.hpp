// Scratch directories: a fresh, empty directory under the system's temporary folder for each
// test, benchmark repetition or fuzz session, so that default files like fort.98 start empty.
#pragma once

#include <filesystem>
#include <string>

namespace keldranor::test_support {

// Creates a new directory named `prefix` followed by a unique suffix in the temporary folder
// and returns its absolute path; an empty path when none can be created.
std::filesystem::path make_scratch_dir(const std::string& prefix);

// Removes a directory and everything in it; quiet when it is already gone.
void remove_tree(const std::filesystem::path& dir);

// A scratch directory that lasts as long as the object; `enter` makes it the working
// directory until then.
class ScratchDir {
public:
  explicit ScratchDir(const std::string& prefix, bool enter = false);
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::filesystem::path& path() const { return dir_; }
  bool ok() const { return !dir_.empty(); }
  void keep() { keep_ = true; } // left in place, for a look after a failure

private:
  std::filesystem::path dir_;
  std::filesystem::path previous_;
  bool keep_ = false;
};

} // namespace keldranor::test_support
