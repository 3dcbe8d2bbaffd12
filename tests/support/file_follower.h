// Follows a file another process appends to while a test looks at it again
// and again: each look reads only what came since the last, so waiting on a
// long run costs what the run writes, not that times the number of looks.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class FileFollower {
 public:
  explicit FileFollower(std::string path) : path_(std::move(path)) {}

  // The whole lines written since the last call; a line still being written
  // waits for its end. A file that became shorter (written anew) is read
  // again from its start.
  std::vector<std::string> NewLines();

 private:
  std::string path_;
  std::uint64_t offset_ = 0;
  std::string partial_;
};

// The product log's lines as a run writes them, without their time stamps.
class ProductLogFollower {
 public:
  explicit ProductLogFollower(std::string path) : file_(std::move(path)) {}

  // Reads what came since the last look; true when some line so far starts
  // with `prefix`.
  bool Has(const std::string& prefix);

 private:
  FileFollower file_;
  std::vector<std::string> lines_;
};
