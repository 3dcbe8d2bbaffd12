/*
 * Runs the lighting service as a child process and talks to it over HTTPS with libcurl. The
 * constructor forks the service and learns its port from the first line of its standard output;
 * requests can be made only after that. Direct calls use a new connection each, while the test
 * controls share one kept connection under a mutex. Stopping closes that connection first, then
 * signals the child and collects its exit status. The route guard is separate: it swaps two
 * environment variables and puts the old values back.
 */
#include "support/local_service.h"
#include "support/test_paths.h"

#include <curl/curl.h>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <utility>

// POSIX leaves it to the program to declare this variable.
extern char** environ;

namespace {

// Sanitizer builds start slowly; a service that is not up by then is broken.
constexpr int kStartTimeoutMs = 60000;
// The service waits for its connections to end: one still in its TLS
// handshake may hold it for the service's read time-out (30 s).
constexpr int kStopTimeoutMs = 60000;

// Global setup must come before any easy handle is made, and several threads may construct
// services at once, so it runs exactly once per process.
void EnsureCurl() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Copies the test's environment without the overridden names and then appends the overrides, so
// that no name appears twice. With the override A=1, an inherited "A=0" is dropped but "AB=2"
// stays, because the comparison includes the "=".
std::vector<std::string> ChildEnvironment(
    const std::vector<std::pair<std::string, std::string>>& overrides) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    bool replaced = false;
    for (const auto& [name, value] : overrides) {
      if (entry.rfind(name + "=", 0) == 0) replaced = true;
    }
    if (!replaced) env.push_back(entry);
  }
  for (const auto& [name, value] : overrides) env.push_back(name + "=" + value);
  return env;
}

// Reads the first line of `fd` within the time-out; "" when none came.
std::string ReadFirstLine(int fd, int timeoutMs) {
  std::string line;
  // The deadline is fixed once, so bytes that trickle in cannot extend the total wait.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (true) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return {};
    pollfd p{fd, POLLIN, 0};
    const int ready = ::poll(&p, 1, static_cast<int>(left.count()));
    // A signal handled by the test process interrupts poll; that is no failure, and the remaining
    // time is worked out afresh.
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return {};
    char c = 0;
    const ssize_t n = ::read(fd, &c, 1);
    // End of file means the child closed its output, usually by exiting. Returning at once reports
    // a failed start without waiting out the time-out.
    if (n <= 0) return {};
    if (c == '\n') return line;
    line += c;
  }
}

// The data is not null-terminated, so its length must be passed on. Returning any other number
// than the bytes received makes libcurl abort the transfer.
size_t CollectBody(char* data, size_t size, size_t count, void* user) {
  static_cast<std::string*>(user)->append(data, size * count);
  return size * count;
}

size_t CollectHeader(char* data, size_t size, size_t count, void* user) {
  auto* headers = static_cast<std::map<std::string, std::string>*>(user);
  std::string line(data, size * count);
  // One request can bring several header blocks, for example an interim 100 response before the
  // final one. Each status line starts afresh, so only the last block is kept.
  if (line.rfind("HTTP/", 0) == 0) headers->clear();
  const auto colon = line.find(':');
  // The blank line that ends the headers has no colon and is skipped. "Content-Type:
  // text/plain\r\n" is stored as "content-type" with the value "text/plain"; a repeated name keeps
  // its last value.
  if (colon != std::string::npos) {
    std::string name = line.substr(0, colon);
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    std::string value = line.substr(colon + 1);
    value.erase(0, value.find_first_not_of(" \t"));
    value.erase(value.find_last_not_of(" \t\r\n") + 1);
    (*headers)[name] = value;
  }
  return size * count;
}

}  // namespace

// The connection the test controls go over, kept open between them. A test
// that waits for a request looks many times a second; a new connection for
// each look (a TLS handshake, the CA file read again on both sides) cost the
// test and the service more than the work being waited for.
struct LocalService::ControlConnection {
  // Test threads may use the controls at the same time, but a CURL handle must not be used by two
  // threads at once.
  std::mutex mutex;
  CURL* curl = nullptr;
  ~ControlConnection() {
    if (curl) curl_easy_cleanup(curl);
  }
};

nlohmann::json LocalService::Answer::Json() const { return nlohmann::json::parse(body); }

// The lookup is exact, so the name must be given in lower case. A missing header and an empty one
// both give "".
std::string LocalService::Answer::Header(const std::string& lowerName) const {
  auto it = headers.find(lowerName);
  return it == headers.end() ? std::string() : it->second;
}

LocalService::LocalService() : LocalService(Options{}) {}

LocalService::LocalService(const Options& options) : control_(std::make_unique<ControlConnection>()) {
  EnsureCurl();
  const std::string binary = std::string(VARNOKE_BIN_DIR) + "/varnoke-localservice";
  const std::string dataDir =
      options.dataDir.empty() ? std::string(VARNOKE_SOURCE_DIR) + "/data/airports" : options.dataDir;
  // Standard error goes to a file and not to a pipe: the child can never block on a full pipe, and
  // the text can still be read after it has ended.
  const std::string errFile = tls_.File("service.err");
  std::vector<std::string> args = {binary,      "--data",    dataDir,       "--port",
                                   "0",         "--tls-dir", tls_.path(),   "--print-port"};
  if (!options.logFile.empty()) {
    args.push_back("--log");
    args.push_back(options.logFile);
  }
  args.insert(args.end(), options.arguments.begin(), options.arguments.end());
  if (!options.actFile.empty()) {
    args.push_back("--act");
    args.push_back(options.actFile);
  }

  // Everything the child needs is made before fork: after it, only
  // async-signal-safe calls until exec.
  std::vector<char*> argv;
  // These pointers refer to the strings in `args`, which must not be changed or moved from here
  // until the exec.
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> env = ChildEnvironment(options.environment);
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  int pipeFds[2];
  // Close-on-exec keeps these descriptors out of every program the test process starts. The copies
  // dup2 makes for standard output and error do not carry the flag, so they survive the exec.
  if (::pipe2(pipeFds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  const int errFd = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  // Taken before the fork, so the child can tell whether its parent is still the same process.
  const pid_t parent = ::getpid();
  pid_ = ::fork();
  if (pid_ == 0) {
    // A test that dies must not leave its service running.
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    // If the parent died before the prctl call took effect, no signal would ever come. A changed
    // parent id reveals that case.
    if (::getppid() != parent) ::_exit(127);
    ::dup2(pipeFds[1], STDOUT_FILENO);
    // If the file could not be opened, the child keeps the test's own standard error.
    if (errFd >= 0) ::dup2(errFd, STDERR_FILENO);
    ::execve(binary.c_str(), argv.data(), envp.data());
    ::_exit(127);
  }
  // Saved at once, because the close calls below may overwrite errno.
  const int forkError = errno;
  ::close(pipeFds[1]);
  if (errFd >= 0) ::close(errFd);
  if (pid_ < 0) {
    ::close(pipeFds[0]);
    throw std::runtime_error("cannot start " + binary + ": " + std::strerror(forkError));
  }
  const std::string line = ReadFirstLine(pipeFds[0], kStartTimeoutMs);
  // The service writes nothing else to standard output.
  ::close(pipeFds[0]);
  // "port 40123" gives 40123, the text after the five characters of the prefix. Any other line, or
  // none, leaves `port_` at 0 and counts as a failed start.
  if (line.rfind("port ", 0) == 0) port_ = std::atoi(line.c_str() + 5);
  if (port_ <= 0) {
    // A constructor that throws gets no destructor call, so the child must be ended here. Doing
    // this before reading its standard error also lets its last output reach the message.
    Stop();
    throw std::runtime_error("varnoke-localservice did not start: " + errorOutput());
  }
}

LocalService::~LocalService() {
  // Must be read before Stop, which resets `pid_`. After an explicit Stop this is false, and
  // judging the exit status is left to the test that made the call.
  const bool running = pid_ > 0;
  const int status = Stop();
  if (running && status != 0) {
    ADD_FAILURE() << "varnoke-localservice ended with status " << status << ":\n" << errorOutput();
  }
}

// Tries SIGTERM first and turns to SIGKILL only after the time-out. The status is kept, so a
// repeated call signals nothing.
int LocalService::Stop() {
  if (pid_ <= 0) return exitStatus_;
  // The kept connection would hold the stopping service until its
  // keep-alive time ran out.
  {
    std::lock_guard<std::mutex> lock(control_->mutex);
    // The exchange leaves a null pointer behind, so the handle is not cleaned up a second time by
    // the ControlConnection destructor.
    if (control_->curl) curl_easy_cleanup(std::exchange(control_->curl, nullptr));
  }
  ::kill(pid_, SIGTERM);
  int status = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kStopTimeoutMs);
  pid_t done = 0;
  // With WNOHANG, waitpid returns 0 while the child still runs, which lets the loop watch the
  // deadline too.
  while ((done = ::waitpid(pid_, &status, WNOHANG)) == 0 &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // SIGKILL cannot be caught or ignored, so the wait that follows may block without a limit of its
  // own. It also keeps the child from staying a zombie.
  if (done == 0) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, &status, 0);
    exitStatus_ = -1;
  } else {
    // An exit code of 3 is returned as 3, while death by a signal becomes -1.
    exitStatus_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  // The system may give the number to another process once the child is reaped, so it must not be
  // signalled again.
  pid_ = -1;
  return exitStatus_;
}

// Uses a handle of its own and therefore needs no lock: a call that is held up by a fault does not
// block the test controls.
LocalService::Answer LocalService::Call(const std::string& method, const std::string& path,
                                        const std::string& body,
                                        const std::vector<std::string>& headers) const {
  CURL* curl = curl_easy_init();
  if (!curl) return Answer{};
  Answer answer = Perform(curl, method, path, body, headers);
  curl_easy_cleanup(curl);
  return answer;
}

// Carries out one request for both Call and Control. The handle must be new or reset, since
// options from an earlier request would still apply. It is left with pointers to this function's
// locals, so it may not perform again before a reset.
LocalService::Answer LocalService::Perform(void* handle, const std::string& method, const std::string& path,
                                           const std::string& body,
                                           const std::vector<std::string>& headers) const {
  Answer answer;
  CURL* curl = handle;
  const std::string url = "https://127.0.0.1:" + std::to_string(port_) + path;
  const std::string ca = caFile();
  curl_slist* list = nullptr;
  for (const auto& h : headers) list = curl_slist_append(list, h.c_str());
  if (!body.empty()) list = curl_slist_append(list, "Content-Type: application/json");
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_CAINFO, ca.c_str());
  // Keeps libcurl from using signals for its time-outs, which would not suit a process with
  // several threads.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, 30000L);
  curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method.c_str());
  // CURLOPT_CUSTOMREQUEST changes only the method's name. Setting the post fields makes it a
  // request with a body, so a POST without content goes this way too and announces a length of 0.
  // libcurl does not copy the text, which must live until the transfer ends.
  if (!body.empty() || method == "POST") {
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.c_str());
  }
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, list);
  // Every encoding the client knows, as the plug-in asks; the test controls
  // ask for none (the service's brotli at its highest quality cost more
  // than the look itself).
  if (path.rfind("/_test/", 0) != 0) curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "");
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, CollectBody);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &answer.body);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, CollectHeader);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &answer.headers);
  if (curl_easy_perform(curl) == CURLE_OK) {
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    answer.status = static_cast<int>(status);
  } else {
    // A transfer can fail after part of the answer has arrived. Clearing it means that status 0
    // never comes with half a body.
    answer.body.clear();
    answer.headers.clear();
  }
  curl_slist_free_all(list);
  return answer;
}

// Sends one test control over the kept connection, one caller at a time. A null `body` sends none,
// and an answer without a body comes back as JSON null. When no handle or no answer could be had,
// the status is 0 and the call throws like any other failure.
nlohmann::json LocalService::Control(const std::string& method, const std::string& path,
                                     const nlohmann::json& body) const {
  Answer answer;
  {
    std::lock_guard<std::mutex> lock(control_->mutex);
    if (!control_->curl) control_->curl = curl_easy_init();
    // A reset keeps the open connection but forgets the last call's options.
    if (control_->curl) curl_easy_reset(control_->curl);
    if (control_->curl) answer = Perform(control_->curl, method, path, body.is_null() ? std::string() : body.dump());
  }
  if (answer.status < 200 || answer.status > 299) {
    throw std::runtime_error(method + " " + path + " answered " + std::to_string(answer.status) +
                             ": " + answer.body);
  }
  return answer.body.empty() ? nlohmann::json() : answer.Json();
}

// The nullptr becomes JSON null, so the request goes out without a body.
nlohmann::json LocalService::requests(std::uint64_t since) const {
  return Control("GET", "/_test/requests?since=" + std::to_string(since), nullptr);
}
std::string LocalService::RequestTrail() const {
  std::string trail;
  // Reads each field with a default, so an entry that lacks one still gets its line. A typical
  // line is "1.500000 GET /x?y=1 200".
  for (const nlohmann::json& r : requests()) {
    const std::string query = r.value("query", "");
    trail += std::to_string(r.value("t", 0.0)) + " " + r.value("method", "") + " " + r.value("path", "") +
             (query.empty() ? "" : "?" + query) + " " + std::to_string(r.value("status", 0)) + "\n";
  }
  return trail;
}

// The path must match exactly, unlike in WaitForRequests, which compares a prefix.
std::vector<nlohmann::json> LocalService::RequestsTo(const std::string& method, const std::string& path,
                                                     std::uint64_t since) const {
  std::vector<nlohmann::json> found;
  for (const nlohmann::json& r : requests(since)) {
    if ((method.empty() || r["method"] == method) && r["path"] == path) found.push_back(r);
  }
  return found;
}
nlohmann::json LocalService::addFault(const nlohmann::json& rule) const {
  return Control("POST", "/_test/faults", rule);
}
void LocalService::clearFaults() const { Control("DELETE", "/_test/faults", nullptr); }
// Sends an empty JSON object rather than no body, so the request carries a JSON content type.
void LocalService::releaseDelays() const { Control("POST", "/_test/faults/release", nlohmann::json::object()); }
void LocalService::dropConnections() const { Control("DELETE", "/_test/connections", nullptr); }
nlohmann::json LocalService::act(const nlohmann::json& action) const {
  return Control("POST", "/_test/act", action);
}
nlohmann::json LocalService::tokens(const nlohmann::json& token) const {
  return Control("POST", "/_test/tokens", token);
}
nlohmann::json LocalService::link(const nlohmann::json& verdict) const {
  return Control("POST", "/_test/link", verdict);
}
nlohmann::json LocalService::state() const { return Control("GET", "/_test/state", nullptr); }

// Fetches only what was logged after the cached number. With 40 cached and 41 to 43 new, the last
// entry gives 43; with nothing new, the cached number is the answer.
std::uint64_t LocalService::lastSeq() const {
  // Numbers only grow: the requests after the highest one seen so far tell.
  std::uint64_t last = lastSeqSeen_.load();
  const nlohmann::json newer = requests(last);
  if (!newer.empty()) last = std::max(last, newer.back().at("seq").get<std::uint64_t>());
  std::uint64_t seen = lastSeqSeen_.load();
  // Only ever raises the cached number. If another thread has stored 45 while this one holds 43,
  // the loop ends and 45 stays. A failed exchange loads the current value into `seen` for the next
  // comparison.
  while (seen < last && !lastSeqSeen_.compare_exchange_weak(seen, last)) {
  }
  return last;
}

ScopedServiceRoute::ScopedServiceRoute(const LocalService& service)
    : ScopedServiceRoute(service.connectTo(), service.caFile()) {}

// An empty argument removes its variable for the lifetime of the object instead of setting it to
// "".
ScopedServiceRoute::ScopedServiceRoute(const std::string& connectTo, const std::string& caFile) {
  const std::pair<const char*, const std::string*> wanted[] = {{"VARNOKE_CONNECT_TO", &connectTo},
                                                               {"VARNOKE_CA_FILE", &caFile}};
  for (const auto& [name, value] : wanted) {
    const char* old = std::getenv(name);
    // The old value is copied before the change, since setenv may invalidate the pointer getenv
    // returned. `had` tells a variable that was unset from one that was set but empty.
    saved_.push_back(Saved{name, old != nullptr, old ? old : ""});
    if (value->empty()) {
      ::unsetenv(name);
    } else {
      ::setenv(name, value->c_str(), 1);
    }
  }
}

// Each guard restores what it found, so nested ones must end in reverse order.
ScopedServiceRoute::~ScopedServiceRoute() {
  for (const auto& s : saved_) {
    if (s.had) {
      ::setenv(s.name.c_str(), s.value.c_str(), 1);
    } else {
      ::unsetenv(s.name.c_str());
    }
  }
}

// Counts afresh at each look, because a request's status can change: one that is held counts for
// status 0 and stops counting once answered. A `count` of 0 succeeds at the first look, and a
// failing control throws instead of returning false.
bool LocalService::WaitForRequests(const std::string& pathPrefix, std::size_t count, std::uint64_t since,
                                   int status) const {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < deadline) {
    std::size_t found = 0;
    for (const nlohmann::json& r : requests(since)) {
      if (r["path"].get<std::string>().rfind(pathPrefix, 0) == 0 && r["status"] == status) ++found;
    }
    if (found >= count) return true;
    // Each look is a request of its own; on a loaded machine they would
    // crowd out the work being waited for.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}
