#include "platform/http/trust_bundle.h"

#include <fcntl.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509_vfy.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <list>
#include <map>
#include <mutex>
#include <set>
#include <string_view>
#include <system_error>
#include <utility>

#include "platform/http/pem_blocks.h"
#include "platform/sys/clock.h"
#include "platform/sys/files.h"

namespace {

constexpr std::size_t kReadPieceBytes = 64 * 1024;

// A file as one stat sees it: what changes when it is replaced, edited,
// created, removed, or made readable.
struct FileIdentity {
  int error = 0;  // the errno of a stat that failed
  FileStamp stamp;
  unsigned mode = 0;
  bool operator==(const FileIdentity&) const = default;
};

FileIdentity IdentityOf(const struct stat& st) { return FileIdentity{0, FileStampOf(st), st.st_mode}; }

FileIdentity IdentityOf(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return FileIdentity{errno};
  return IdentityOf(st);
}

std::string Reason(int error) {
  std::string text = std::generic_category().message(error);
  if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z') text[0] = static_cast<char>(text[0] - 'A' + 'a');
  return text;
}

std::string ProblemLine(const std::string& path, const std::string& reason) {
  return "certificates: cannot read " + path + " (" + reason + ") - nothing can connect until it is fixed";
}

struct Reading {
  std::string path;
  std::int64_t since = 0;  // SteadyNanoseconds
  bool told = false;
};

struct Problem {
  FileIdentity identity;
  std::string reason;
};

struct Bundles {
  std::mutex mutex;
  std::map<std::string, Problem> problems;  // by path; guarded by mutex
  std::list<Reading> reading;               // guarded by mutex
  std::set<std::string> told;               // paths the controller heard of; guarded
  std::vector<std::string> notices;         // guarded by mutex
};

Bundles& TheBundles() {
  static Bundles bundles;
  return bundles;
}

// Lists a read for as long as it runs.
class ListedRead {
 public:
  explicit ListedRead(const std::string& path) {
    Bundles& b = TheBundles();
    std::lock_guard<std::mutex> lock(b.mutex);
    entry_ = b.reading.insert(b.reading.end(), Reading{path, SteadyNanoseconds(), false});
  }
  ~ListedRead() {
    Bundles& b = TheBundles();
    std::lock_guard<std::mutex> lock(b.mutex);
    b.reading.erase(entry_);
  }
  ListedRead(const ListedRead&) = delete;
  ListedRead& operator=(const ListedRead&) = delete;

 private:
  std::list<Reading>::iterator entry_;
};

class FileCloser {
 public:
  explicit FileCloser(int fd) : fd_(fd) {}
  ~FileCloser() { ::close(fd_); }
  FileCloser(const FileCloser&) = delete;
  FileCloser& operator=(const FileCloser&) = delete;

 private:
  int fd_;
};

// The bytes of one read: an anonymous mapping of their own, handed back to
// the system in one call when the read or its parse ends or is given up,
// however the process's allocator treats blocks this large.
class BundleBytes {
 public:
  BundleBytes() = default;
  ~BundleBytes() { Release(); }
  BundleBytes(BundleBytes&& other) noexcept
      : data_(std::exchange(other.data_, nullptr)), capacity_(std::exchange(other.capacity_, 0)) {}
  BundleBytes& operator=(BundleBytes&&) = delete;
  BundleBytes(const BundleBytes&) = delete;
  BundleBytes& operator=(const BundleBytes&) = delete;

  // Room for `size` bytes; false (errno set) when there is none.
  bool Reserve(std::size_t size) {
    Release();
    if (size == 0) return true;
    void* data = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (data == MAP_FAILED) return false;
    data_ = static_cast<char*>(data);
    capacity_ = size;
    return true;
  }
  void Release() {
    if (data_) ::munmap(data_, capacity_);
    data_ = nullptr;
    capacity_ = 0;
  }
  char* data() const { return data_; }

 private:
  char* data_ = nullptr;
  std::size_t capacity_ = 0;
};

struct BundleText {
  BundleBytes bytes;      // one buffer of the size the open file had
  std::size_t size = 0;   // bytes read into it
  FileIdentity identity;  // of the file opened (or of the failed open)
  std::string problem;
  bool abandoned = false;

  std::string_view Text() const { return {bytes.data(), size}; }
};

// The text of the bundle at `path` as large as the open file said, or why
// not. Opened without blocking: a FIFO with no writer would otherwise hold
// the open for ever. Read into a buffer sized once, piece by piece with a
// look at `giveUp` before each: no piece copies what was read before, so
// giving up waits for one piece at most.
BundleText ReadBundle(const std::string& path, const std::function<bool()>& giveUp) {
  BundleText read;
  const ListedRead listed(path);
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    read.identity = FileIdentity{errno};
    read.problem = Reason(errno);
    return read;
  }
  const FileCloser closer(fd);
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    read.identity = FileIdentity{errno};
    read.problem = Reason(errno);
    return read;
  }
  read.identity = IdentityOf(st);
  if (S_ISDIR(st.st_mode)) {
    read.problem = "is a directory";
  } else if (!S_ISREG(st.st_mode)) {
    read.problem = "not a regular file";
  } else if (st.st_size > kMaxTrustBundleBytes) {
    read.problem = "larger than 256 MB";
  }
  if (!read.problem.empty()) return read;
  // What is appended while it is read belongs to the next read (the file's
  // identity changed); a file that shrank meanwhile gives what it still had.
  const std::size_t size = static_cast<std::size_t>(st.st_size);
  if (!read.bytes.Reserve(size)) {
    read.problem = Reason(errno);
    return read;
  }
  while (true) {
    if (giveUp()) {
      read.abandoned = true;
      read.bytes.Release();
      read.size = 0;
      return read;
    }
    if (read.size == size) return read;
    const ssize_t got = ::read(fd, read.bytes.data() + read.size, std::min(kReadPieceBytes, size - read.size));
    if (got == 0) return read;
    if (got < 0) {
      if (errno == EINTR) continue;
      read.problem = Reason(errno);
      read.bytes.Release();
      read.size = 0;
      return read;
    }
    read.size += static_cast<std::size_t>(got);
  }
}

// The problem noted for `path` still holds: its file is as it was then.
bool KnownUnusable(const std::string& path) {
  Bundles& b = TheBundles();
  {
    std::lock_guard<std::mutex> lock(b.mutex);
    if (b.problems.find(path) == b.problems.end()) return false;
  }
  const FileIdentity now = IdentityOf(path);
  std::lock_guard<std::mutex> lock(b.mutex);
  const auto it = b.problems.find(path);
  return it != b.problems.end() && it->second.identity == now;
}

// A reason is told once until another takes its place or the bundle loads:
// the same fault found again in an edited file (or by two threads that read
// it at once) is only noted against the file as it is now.
void NoteProblem(const std::string& path, const FileIdentity& identity, const std::string& reason) {
  Bundles& b = TheBundles();
  std::lock_guard<std::mutex> lock(b.mutex);
  const auto it = b.problems.find(path);
  const bool told = it != b.problems.end() && it->second.reason == reason;
  b.problems[path] = Problem{identity, reason};
  if (told) return;
  b.told.insert(path);
  b.notices.push_back(ProblemLine(path, reason));
}

void NoteLoaded(const std::string& path) {
  Bundles& b = TheBundles();
  std::lock_guard<std::mutex> lock(b.mutex);
  b.problems.erase(path);
  if (b.told.erase(path) > 0) b.notices.push_back("certificates: " + path + " read - connecting again");
}

}  // namespace

BundleLoad LoadTrustBundle(X509_STORE* store, const std::string& path, const std::function<bool()>& giveUp) {
  if (KnownUnusable(path)) return BundleLoad::kUnusable;
  const BundleText read = ReadBundle(path, giveUp);
  if (read.abandoned) return BundleLoad::kAbandoned;
  if (!read.problem.empty()) {
    NoteProblem(path, read.identity, read.problem);
    return BundleLoad::kUnusable;
  }
  int loaded = 0;
  const std::string_view text = read.Text();
  std::size_t at = 0;
  for (std::string_view block = NextPemBlock(text, at); !block.empty(); block = NextPemBlock(text, at)) {
    if (giveUp()) return BundleLoad::kAbandoned;
    BIO* bio = BIO_new_mem_buf(block.data(), static_cast<int>(block.size()));
    if (!bio) continue;
    STACK_OF(X509_INFO)* items = PEM_X509_INFO_read_bio(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
    if (!items) continue;  // a block that does not parse is skipped
    for (int i = 0; i < sk_X509_INFO_num(items); ++i) {
      const X509_INFO* item = sk_X509_INFO_value(items, i);
      if (item->x509 && X509_STORE_add_cert(store, item->x509) == 1) ++loaded;
      if (item->crl && X509_STORE_add_crl(store, item->crl) == 1) ++loaded;
    }
    sk_X509_INFO_pop_free(items, X509_INFO_free);
  }
  // What a skipped block left behind must not be read as the next
  // handshake's failure.
  ERR_clear_error();
  if (loaded == 0) {
    NoteProblem(path, read.identity, "no certificate in it");
    return BundleLoad::kUnusable;
  }
  NoteLoaded(path);
  return BundleLoad::kLoaded;
}

std::vector<std::string> TakeTrustBundleNotices(std::int64_t nowNs) {
  Bundles& b = TheBundles();
  std::lock_guard<std::mutex> lock(b.mutex);
  for (Reading& r : b.reading) {
    if (r.told || nowNs - r.since < kSlowTrustBundleReadNs) continue;
    r.told = true;
    // Two threads may wait on the same file: it is told once.
    if (b.told.count(r.path) > 0) continue;
    b.told.insert(r.path);
    b.notices.push_back(ProblemLine(r.path, "still not read after 3 s"));
  }
  std::vector<std::string> taken;
  taken.swap(b.notices);
  return taken;
}

void ResetTrustBundlesForTest() {
  Bundles& b = TheBundles();
  std::lock_guard<std::mutex> lock(b.mutex);
  b.problems.clear();
  b.told.clear();
  b.notices.clear();
  for (Reading& r : b.reading) r.told = true;
}
