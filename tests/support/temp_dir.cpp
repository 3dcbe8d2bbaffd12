/*
 * Makes the temporary folders that tests work in and holds the file and log readers they share.
 * Reading a file that is not there gives empty text, so ProductLogLines then gives no lines.
 */
#include "support/temp_dir.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

TempDir::TempDir() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/varnoke-test-XXXXXX";
  // mkdtemp replaces the X's in place, so `pattern` holds the real path only once it has
  // succeeded.
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  // For a failing test's post-mortem: keep what the run left.
  if (const char* keep = std::getenv("VARNOKE_KEEP_TEST_DIRS"); keep && *keep == '1') return;
  // The error_code form reports failure without throwing, as a destructor must not throw.
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

std::string ReadFileOrEmpty(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteFileOrDie(const std::string& path, const std::string& data) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << data;
  if (!out) throw std::runtime_error("cannot write " + path);
}

std::string ProductLogText(const std::string& line) {
  // Date 10, blank 1, time 8, blank 1, "UTC" 3 and two blanks make 25; a line no longer than that
  // is returned whole.
  constexpr std::size_t kStampLength = 25;
  return line.size() > kStampLength ? line.substr(kStampLength) : line;
}

std::vector<std::string> ProductLogLines(const std::string& file, const std::string& prefix) {
  std::vector<std::string> lines;
  std::istringstream in(ReadFileOrEmpty(file));
  for (std::string line; std::getline(in, line);) {
    const std::string text = ProductLogText(line);
    if (text.rfind(prefix, 0) == 0) lines.push_back(text);
  }
  return lines;
}

bool FileExists(const std::string& path) {
  std::error_code ec;
  return std::filesystem::exists(path, ec);
}
