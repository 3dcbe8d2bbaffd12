// A fresh folder under the system's temporary folder, removed with the object.
#pragma once

#include <string>
#include <vector>

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// Whole-file helpers for tests.
std::string ReadFileOrEmpty(const std::string& path);
void WriteFileOrDie(const std::string& path, const std::string& data);
bool FileExists(const std::string& path);

// The lines of a product log file that begin with `prefix`, without their
// time stamps ("YYYY-MM-DD HH:MM:SS UTC  ").
std::vector<std::string> ProductLogLines(const std::string& file, const std::string& prefix = "");
// One product log line without its time stamp.
std::string ProductLogText(const std::string& line);
