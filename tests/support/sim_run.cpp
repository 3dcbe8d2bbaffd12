/*
 * Starts the simulated host as a child process, waits for it under a deadline and turns the files
 * it wrote into a SimRun. RunSim saves the scenario and hands it to RunSimFile, which builds the
 * argument list and calls Spawn; Spawn reads the results after its wait loop, through ParseSimChat
 * and ParseEvents. A line that does not parse is reported as a test failure and skipped, so the
 * caller still gets the rest. Output and scenario files take outDir as their name's prefix, so
 * runs at the same time need different ones.
 */
#include "support/sim_run.h"
#include "support/test_paths.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "support/temp_dir.h"

extern char** environ;

namespace {

// Goes left to right in one pass, so an escaped backslash followed by a t stays a backslash and a
// t and does not become a tab. A lone backslash at the end is kept, and an unknown escape yields
// the character after the backslash.
std::string Unescape(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\' || i + 1 == text.size()) {
      out += text[i];
      continue;
    }
    const char c = text[++i];
    out += c == 't' ? '\t' : c == 'n' ? '\n' : c == 'r' ? '\r' : c;
  }
  return out;
}

// An empty line counts as not JSON and fails the test; empty text, as from a file that is not
// there, gives no events and no failure.
std::vector<nlohmann::json> ParseEvents(const std::string& text) {
  std::vector<nlohmann::json> events;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    try {
      events.push_back(nlohmann::json::parse(line));
    } catch (const nlohmann::json::exception& e) {
      ADD_FAILURE() << "host.jsonl has a line that is not JSON (" << e.what() << "): " << line;
    }
  }
  return events;
}

// Spawns the sim with the test's environment (sanitizer options included),
// its output in files beside `outDir`.
SimRun Spawn(const std::vector<std::string>& arguments, const std::string& outDir,
             double timeoutSeconds) {
  SimRun run;
  const std::string stdoutFile = outDir + ".stdout", stderrFile = outDir + ".stderr";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, stdoutFile.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, stderrFile.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::vector<char*> argv;
  // The pointers borrow from `arguments`, which must stay unchanged until the spawn. The cast only
  // meets posix_spawn's signature.
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);

  pid_t pid = 0;
  // posix_spawn does no PATH search and returns the error number itself, so the message below uses
  // that and not errno. On failure exitCode keeps its default of -1.
  const int spawned = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    run.stderrText = "cannot start " + arguments[0] + ": " + std::strerror(spawned);
    return run;
  }

  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
  int status = 0;
  for (;;) {
    const pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid) break;
    if (done < 0 && errno != EINTR) break;
    // Checked after waitpid, so a child that has already ended is never counted as late. SIGKILL
    // cannot be caught, so the blocking wait after it collects the child and leaves no zombie.
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      run.timedOut = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) run.exitCode = 128 + WTERMSIG(status);
  // Must come last: the killed child's status has just set 128 + 9 = 137, which would read like a
  // crash of its own.
  if (run.timedOut) run.exitCode = -1;

  run.stdoutText = ReadFileOrEmpty(stdoutFile);
  run.stderrText = ReadFileOrEmpty(stderrFile);
  run.chat = ParseSimChat(ReadFileOrEmpty(outDir + "/chat.txt"));
  run.events = ParseEvents(ReadFileOrEmpty(outDir + "/host.jsonl"));
  return run;
}

// A loopback port held bound, without listening, while the object lives.
class ClosedPort {
 public:
  ClosedPort() : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // sin_port is still 0, so the kernel picks a free port and getsockname reads back which one.
    // If a step fails, port_ stays 0 and RunSimFile passes no port.
    if (fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
      port_ = ntohs(address.sin_port);
    }
  }
  ~ClosedPort() {
    if (fd_ >= 0) ::close(fd_);
  }
  ClosedPort(const ClosedPort&) = delete;
  ClosedPort& operator=(const ClosedPort&) = delete;
  int port() const { return port_; }

 private:
  int fd_;
  int port_ = 0;
};

}  // namespace

std::vector<SimChatLine> ParseSimChat(const std::string& text) {
  std::vector<SimChatLine> chat;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    // Splits at the first eight tabs only; what follows the eighth is the text, even if it holds
    // further tabs.
    while (fields.size() < 8) {
      const std::size_t tab = line.find('\t', start);
      if (tab == std::string::npos) break;
      fields.push_back(line.substr(start, tab - start));
      start = tab + 1;
    }
    if (fields.size() != 8) {
      ADD_FAILURE() << "chat.txt has a line without its nine fields: " << line;
      continue;
    }
    SimChatLine parsed;
    parsed.t = std::strtod(fields[0].c_str(), nullptr);
    parsed.handler = Unescape(fields[1]);
    parsed.sender = Unescape(fields[2]);
    for (int i = 0; i < 5; ++i) parsed.flags[i] = fields[3 + i] == "1";
    // `start` now stands just after the eighth tab. Unescaping comes after the split, so a tab
    // restored here cannot be taken for a separator.
    parsed.text = Unescape(std::string_view(line).substr(start));
    chat.push_back(std::move(parsed));
  }
  return chat;
}

std::vector<std::string> SimRun::ChatTexts() const {
  std::vector<std::string> texts;
  for (const SimChatLine& line : chat) texts.push_back(line.text);
  return texts;
}

// Each event must be a JSON object, as value() throws on anything else. An object without "event"
// reads as "" and matches only an empty name.
std::vector<nlohmann::json> SimRun::Events(std::string_view name) const {
  std::vector<nlohmann::json> found;
  for (const nlohmann::json& event : events)
    if (event.value("event", "") == name) found.push_back(event);
  return found;
}

std::string SimRun::Describe() const {
  std::ostringstream text;
  text << "exit status " << exitCode << (timedOut ? " (timed out)" : "") << "\n--- stderr\n"
       << stderrText << "--- chat\n";
  for (const SimChatLine& line : chat) text << line.t << "  " << line.text << "\n";
  return text.str();
}

SimRun RunSimFile(const std::string& scenarioFile, const std::string& outDir,
                  const SimRunOptions& options) {
  std::vector<std::string> arguments = {std::string(VARNOKE_BIN_DIR) + "/revadirid-sim",
                                        "--plugin", options.pluginFile,
                                        "--scenario", scenarioFile,
                                        "--out", outDir};
  // Without a service the plug-in's requests go to a loopback port that is
  // bound but never listens: refused at once, so no run waits on name
  // resolution or leaves the machine.
  ClosedPort closed;
  // `closed` lives until Spawn has returned, which keeps its port reserved for the whole run.
  const int port = options.servicePort > 0 ? options.servicePort : closed.port();
  if (port > 0) {
    arguments.push_back("--service-port");
    arguments.push_back(std::to_string(port));
  }
  if (!options.caFile.empty()) {
    arguments.push_back("--ca");
    arguments.push_back(options.caFile);
  }
  return Spawn(arguments, outDir, options.timeoutSeconds);
}

nlohmann::json WaitForProductLog(const std::string& line) {
  return {{"file", "varnoke.log"}, {"line", line}, {"within", 60}};
}

// The library turns a braced list into an object when each item is a pair led by a string,
// otherwise into an array. So "arp" is [50.0333, 8.5706], and the extra braces make "runways" an
// array of one object.
nlohmann::json EddfSectorEntry() {
  return {{"icao", "EDDF"},
          {"arp", {50.0333, 8.5706}},
          {"runways",
           {{{"ends",
              {{{"designator", "07C"}, {"lat", 50.0326}, {"lon", 8.5340}},
               {{"designator", "25C"}, {"lat", 50.0451}, {"lon", 8.5869}}}}}}}};
}

SimRun RunSim(const nlohmann::json& scenario, const std::string& outDir, const SimRunOptions& options) {
  const std::string file = outDir + ".scenario.json";
  // Throws if the file cannot be opened, before any sim is started; the folder above `outDir` must
  // exist.
  WriteFileOrDie(file, scenario.dump(2));
  return RunSimFile(file, outDir, options);
}
