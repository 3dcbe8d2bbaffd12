// Certificate bundles that cannot be read: a directory, a FIFO nobody
// writes, a missing, empty, foreign or huge file. Each is told once with its
// reason, never thrown and never waited for; it is read again only once the
// file changed; a read that runs long is told while it runs. A client whose
// CA file is such a bundle sends nothing, on either path, and blames no
// service certificate.
#include <gtest/gtest.h>
#include <openssl/x509_vfy.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <vector>

#include "lane_fixture.h"
#include "platform/http/https_client.h"
#include "platform/http/tls_refusal.h"
#include "platform/http/trust_bundle.h"
#include "platform/http/trust_store.h"
#include "platform/sys/clock.h"
#include "support/temp_dir.h"

namespace {

using Strings = std::vector<std::string>;

std::string Told(const std::string& path, const std::string& reason) {
  return "certificates: cannot read " + path + " (" + reason + ") - nothing can connect until it is fixed";
}

struct StoreHolder {
  X509_STORE* store = X509_STORE_new();
  ~StoreHolder() { X509_STORE_free(store); }
};

// Loads `path` into a new store, counting how often the reader asked
// whether to give up (once before each piece and each certificate).
BundleLoad Load(const std::string& path, int* asked = nullptr) {
  StoreHolder holder;
  return LoadTrustBundle(holder.store, path, [asked] {
    if (asked) ++*asked;
    return false;
  });
}

Strings Notices() { return TakeTrustBundleNotices(SteadyNanoseconds()); }

class CertificateBundles : public LaneAgainstService {
 protected:
  void SetUp() override {
    LaneAgainstService::SetUp();
    ResetTrustBundlesForTest();
    ResetTlsRefusalsForTest();
  }
  void TearDown() override {
    ResetTrustBundlesForTest();
    ResetTlsRefusalsForTest();
    LaneAgainstService::TearDown();
  }

  TempDir dir_;
};

struct BadBundle {
  const char* name;
  const char* reason;
  void (*make)(const std::string& path);
};

TEST_F(CertificateBundles, EachBundleThatCannotBeReadIsToldWithItsReason) {
  const BadBundle cases[] = {
      {"directory", "is a directory", [](const std::string& p) { std::filesystem::create_directory(p); }},
      // Opened for reading, a FIFO with no writer would hold the reader for ever.
      {"fifo", "not a regular file", [](const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }},
      {"missing", "no such file or directory", [](const std::string&) {}},
      {"empty", "no certificate in it", [](const std::string& p) { WriteFileOrDie(p, ""); }},
      {"foreign", "no certificate in it",
       [](const std::string& p) { WriteFileOrDie(p, "-----BEGIN CERTIFICATE-----\nnot base64 at all\n-----END CERTIFICATE-----\n"); }},
      // Sparse: nothing of it is written or read.
      {"huge", "larger than 256 MB",
       [](const std::string& p) {
         WriteFileOrDie(p, "");
         ASSERT_EQ(::truncate(p.c_str(), kMaxTrustBundleBytes + 1), 0);
       }},
  };
  for (const BadBundle& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir_.File(c.name);
    c.make(path);
    EXPECT_EQ(Load(path), BundleLoad::kUnusable);
    EXPECT_EQ(Notices(), Strings{Told(path, c.reason)});
  }
  EXPECT_EQ(Load(service_->caFile()), BundleLoad::kLoaded);
  EXPECT_EQ(Notices(), Strings{});
}

TEST_F(CertificateBundles, AProblemIsToldOnceAndTheFileReadAgainOnlyOnceItChanged) {
  const std::string path = dir_.File("bundle.pem");
  WriteFileOrDie(path, "no certificates here\n");
  int asked = 0;
  EXPECT_EQ(Load(path, &asked), BundleLoad::kUnusable);
  EXPECT_GT(asked, 0);
  EXPECT_EQ(Notices(), Strings{Told(path, "no certificate in it")});

  asked = 0;
  EXPECT_EQ(Load(path, &asked), BundleLoad::kUnusable);
  EXPECT_EQ(asked, 0) << "an unchanged file was read again";
  EXPECT_EQ(Notices(), Strings{});

  std::filesystem::copy_file(service_->caFile(), path, std::filesystem::copy_options::overwrite_existing);
  EXPECT_EQ(Load(path), BundleLoad::kLoaded);
  EXPECT_EQ(Notices(), Strings{"certificates: " + path + " read - connecting again"});

  std::filesystem::remove(path);
  std::filesystem::create_directory(path);
  EXPECT_EQ(Load(path), BundleLoad::kUnusable);
  EXPECT_EQ(Notices(), Strings{Told(path, "is a directory")});
}

TEST_F(CertificateBundles, AReadThatRunsLongIsToldOnceWhileItRuns) {
  std::mutex mutex;
  std::condition_variable changed;
  bool reading = false, released = false;
  auto load = std::async(std::launch::async, [&] {
    StoreHolder holder;
    return LoadTrustBundle(holder.store, service_->caFile(), [&] {
      std::unique_lock<std::mutex> lock(mutex);
      reading = true;
      changed.notify_all();
      changed.wait(lock, [&] { return released; });
      return false;
    });
  });
  {
    std::unique_lock<std::mutex> lock(mutex);
    ASSERT_TRUE(changed.wait_for(lock, std::chrono::minutes(1), [&] { return reading; }));
  }
  EXPECT_EQ(Notices(), Strings{});
  AdvanceClockForTest(kSlowTrustBundleReadNs);
  EXPECT_EQ(Notices(), Strings{Told(service_->caFile(), "still not read after 3 s")});
  EXPECT_EQ(Notices(), Strings{});
  {
    std::lock_guard<std::mutex> lock(mutex);
    released = true;
    changed.notify_all();
  }
  EXPECT_EQ(load.get(), BundleLoad::kLoaded);
  EXPECT_EQ(Notices(), Strings{"certificates: " + service_->caFile() + " read - connecting again"});
}

// A reason is told once until it changes or the bundle is mended: a file
// edited again and again with the same fault is read each time, told once.
TEST_F(CertificateBundles, TheSameProblemAfterEachEditIsToldOnceUntilItChangesOrIsMended) {
  const std::string path = dir_.File("edited.pem");
  const std::string noCertificate = Told(path, "no certificate in it");
  struct Step {
    const char* what;
    std::function<void()> edit;
    BundleLoad load;
    Strings told;
  };
  const std::string ca = service_->caFile();
  int edits = 0;
  const auto write = [&](const std::string& text) {
    WriteFileOrDie(path, text + std::to_string(++edits) + "\n");
    // Another stamp for each edit, however coarse the file system's clock.
    std::filesystem::last_write_time(path, std::filesystem::file_time_type::clock::now() +
                                               std::chrono::seconds(edits));
  };
  const Step steps[] = {
      {"first fault", [&] { write("no certificates here "); }, BundleLoad::kUnusable, {noCertificate}},
      {"edited, same fault", [&] { write("still none "); }, BundleLoad::kUnusable, {}},
      {"edited again, same fault", [&] { write("none at all "); }, BundleLoad::kUnusable, {}},
      {"another fault", [&] {
         std::filesystem::remove(path);
         std::filesystem::create_directory(path);
       },
       BundleLoad::kUnusable, {Told(path, "is a directory")}},
      {"the first fault again", [&] {
         std::filesystem::remove(path);
         write("no certificates ");
       },
       BundleLoad::kUnusable, {noCertificate}},
      {"mended", [&] { std::filesystem::copy_file(ca, path, std::filesystem::copy_options::overwrite_existing); },
       BundleLoad::kLoaded, {"certificates: " + path + " read - connecting again"}},
      {"broken after the mend", [&] { write("gone "); }, BundleLoad::kUnusable, {noCertificate}},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.edit();
    int asked = 0;
    EXPECT_EQ(Load(path, &asked), step.load);
    if (step.load != BundleLoad::kLoaded && step.told.empty()) EXPECT_GT(asked, 0) << "the edited file was not read";
    EXPECT_EQ(Notices(), step.told);
  }
}

// The text is read into one buffer of the size the file had when it was
// opened: what a writer appends meanwhile is not chased piece after piece
// (each growth of the buffer copied all that was read, without a look at
// whether to give up); it belongs to the next read.
TEST_F(CertificateBundles, AFileWrittenToWhileItIsReadIsReadAsLargeAsItWasWhenOpened) {
  const std::string path = dir_.File("growing.pem");
  std::filesystem::copy_file(service_->caFile(), path);
  std::ofstream writer(path, std::ios::binary | std::ios::app);
  const std::string lines(64 * 1024, '#');
  std::size_t appended = 0;
  int asked = 0;
  StoreHolder holder;
  const BundleLoad loaded = LoadTrustBundle(holder.store, path, [&] {
    ++asked;
    // Faster than the reader, up to 8 MB.
    if (appended < 8u * 1024 * 1024) {
      writer << lines << lines << '\n' << std::flush;
      appended += 2 * lines.size() + 1;
    }
    return false;
  });
  EXPECT_EQ(loaded, BundleLoad::kLoaded);
  // Before the one piece, after it, and before the one certificate.
  EXPECT_EQ(asked, 3);
  EXPECT_EQ(Notices(), Strings{});
}

// The crash this mends: the lane's thread threw reading a directory.
TEST_F(CertificateBundles, AClientWhoseCaFileCannotBeReadSendsNothingOnEitherPath) {
  const std::string directory = dir_.File("certs");
  std::filesystem::create_directory(directory);
  const std::string fifo = dir_.File("certs.fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  for (const auto& [path, reason] : {std::pair{directory, "is a directory"}, std::pair{fifo, "not a regular file"}}) {
    SCOPED_TRACE(path);
    route_.emplace(service_->connectTo(), path);
    const std::uint64_t since = service_->lastSeq();
    for (int attempt = 0; attempt < 2; ++attempt) {
      std::string body;
      EXPECT_FALSE(HttpGet(kDefaultApiHost, 443, "/api/version", body, ""));
      AsyncHttpLane lane;
      ASSERT_EQ(StartPoll(lane, "KROC"), 1);
      const std::vector<AsyncCompletion> done = Await(lane, 1);
      ASSERT_EQ(done.size(), 1u);
      EXPECT_EQ(done[0].ok, 0);
      EXPECT_TRUE(ShutdownAsyncLane(lane));
    }
    EXPECT_EQ(Notices(), Strings{Told(path, reason)});
    EXPECT_FALSE(TakeTlsRefusalNotice()) << "the service's certificate was blamed";
    EXPECT_TRUE(service_->requests(since).empty()) << service_->RequestTrail();
  }
}

}  // namespace
