// revadirid-sim: the simulated host. Loads a plug-in into a folder of its own,
// plays a scenario in real time and leaves everything a person would look at
// in the output folder. Exit status: 0 ran and every expectation held, 1 an
// expectation or step failed, 2 bad scenario, plug-in file or arguments,
// 3 a plug-in call crashed or ran too long (see call_guard.h).
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/gdi/host_windows.h"
#include "platform/host/HostServices.h"
#include "platform/host/RevaDiridPlugIn.h"
#include "platform/sys/system.h"
#include "sim/call_guard.h"
#include "sim/command_line.h"
#include "sim/ground_radar.h"
#include "sim/input_error.h"
#include "sim/player.h"
#include "sim/plugin_folder.h"
#include "sim/plugin_module.h"
#include "sim/recorder.h"
#include "sim/scenario.h"
#include "sim/sim_host.h"

namespace fs = std::filesystem;

namespace {

constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitBadInput = 2;

int Refuse(const std::string& message) {
  std::fprintf(stderr, "revadirid-sim: %s\n", message.c_str());
  return kExitBadInput;
}

// Routes the plug-in's service connections before it is loaded.
void SetServiceEnvironment(const SimOptions& options) {
  if (options.servicePort > 0) {
    const std::string target = "127.0.0.1:" + std::to_string(options.servicePort);
    ::setenv("VARNOKE_CONNECT_TO", target.c_str(), 1);
  }
  if (!options.caFile.empty()) ::setenv("VARNOKE_CA_FILE", options.caFile.c_str(), 1);
}

// Exit, then dlclose, both watched like every other plug-in call. In between
// the host notes whether the plug-in gave each window its own procedure back
// and takes its windows down, while any plug-in code left in them is still
// loaded.
void UnloadPlugIn(Recorder& recorder, PlugInModule& module, ScreenSet& screens) {
  const double start = recorder.Now();
  CallPlugIn(recorder, "RevaDiridPlugInExit", [&] { module.exit()(); });
  screens.RecordProcedures();
  BeginPlugInCall("DestroyWindow");
  screens.DestroyWindows();
  EndPlugInCall();
  BeginPlugInCall("dlclose");
  module.Unload();
  EndPlugInCall();
  recorder.Event("unload", {{"ms", static_cast<double>(static_cast<long long>((recorder.Now() - start) * 1e6)) / 1000}});
}

// What the plug-in left of the drawing layer once it is gone and the host's
// windows are down: every count is 0 unless something leaked.
void RecordDrawingObjectsLeft(Recorder& recorder) {
  const hostwin::LiveCounts live = hostwin::CountLive();
  recorder.Event("gdiObjects", {{"contexts", live.contexts},
                                {"pens", live.pens},
                                {"brushes", live.brushes},
                                {"fonts", live.fonts},
                                {"bitmaps", live.bitmaps},
                                {"regions", live.regions},
                                {"windows", live.windows}});
}

// What the host's process shows loaded: the sim itself, the plug-in and,
// when the scenario has one, the ground-radar plug-in in its folder.
std::vector<std::string> ProcessModules(const std::string& installed, const GroundRadarSpec& groundRadar,
                                        const std::string& outDir) {
  std::error_code error;
  const fs::path self = fs::read_symlink("/proc/self/exe", error);
  std::vector<std::string> modules{error ? std::string("revadirid-sim") : self.string(), installed};
  if (groundRadar.present) modules.push_back(MakeGroundRadarFolder(groundRadar, outDir));
  return modules;
}

void PrintWhereEverythingIs(const fs::path& out) {
  std::printf("revadirid-sim: the run is in %s\n", out.c_str());
  std::printf("  chat       %s\n", (out / "chat.txt").c_str());
  std::printf("  host log   %s\n", (out / "host.jsonl").c_str());
  std::printf("  plug-in    %s/\n", (out / "plugin").c_str());
  std::printf("  screens    %s/\n", (out / "screens").c_str());
}

int Run(const SimOptions& options) {
  Scenario scenario;
  try {
    scenario = LoadScenario(options.scenarioFile);
  } catch (const InputError& e) {
    return Refuse(e.what());
  }
  for (const std::string& note : scenario.notes)
    std::fprintf(stderr, "revadirid-sim: scenario %s: note: %s\n", scenario.file.c_str(), note.c_str());

  std::error_code error;
  SimOptions routed = options;
  if (!options.caFile.empty()) {
    // Anything that is there goes to the plug-in, which must cope with a
    // folder or a FIFO named as its CA file; only a missing one is refused.
    if (!fs::exists(fs::symlink_status(options.caFile, error))) return Refuse("--ca " + options.caFile + ": no such file");
    routed.caFile = fs::absolute(options.caFile, error).string();
  }
  const fs::path out = fs::absolute(options.outDir, error);
  fs::create_directories(out, error);
  if (error) return Refuse("cannot make the output folder " + out.string() + ": " + error.message());

  Recorder recorder;
  std::string problem;
  if (!recorder.Open(out.string(), &problem)) return Refuse(problem);

  std::string installed;
  std::vector<std::string> modules;
  try {
    installed =
        MakePlugInFolder(options.pluginFile, (out / "plugin").string(), scenario.pluginFiles, scenario.pluginLinks);
    modules = ProcessModules(installed, scenario.groundRadar, out.string());
  } catch (const InputError& e) {
    return Refuse(e.what());
  }
  SetServiceEnvironment(routed);

  SimHost host(scenario, recorder);
  host.SetProcessModules(modules);
  RevaDiridPlugIn::InstallHostServices(&host);
  InstallPlatformRecorder(&recorder);
  StartCallGuards(recorder);
  recorder.Event("start", {{"scenario", scenario.file},
                           {"name", scenario.name},
                           {"plugin", installed},
                           {"duration", scenario.duration},
                           {"timerPeriod", scenario.timerPeriod}});
  recorder.Event("modules", {{"paths", modules}});
  for (const std::string& note : scenario.notes) recorder.Event("note", {{"text", note}});
  // The host's starting state, in the record as the steps will change it.
  host.ChangeController({});
  host.SetConnectionType(scenario.connectionType);
  host.ChangeActiveRunways({}, "scenario");

  int status = kExitOk;
  std::unique_ptr<PlugInModule> module;
  // Loading runs the plug-in's own initialisers: watched like a call.
  BeginPlugInCall("dlopen");
  try {
    module = std::make_unique<PlugInModule>(installed);
  } catch (const InputError& e) {
    status = Refuse(e.what());
  }
  EndPlugInCall();

  if (module) {
    host.AdvanceTo(0);
    RevaDiridPlugIn::CPlugIn* plugIn = nullptr;
    CallPlugIn(recorder, "RevaDiridPlugInInit", [&] { module->init()(&plugIn); });
    if (!plugIn) {
      status = Refuse("plug-in " + installed + ": RevaDiridPlugInInit handed back no plug-in");
      UnloadPlugIn(recorder, *module, host.screens());
    } else {
      Player player(scenario, host, recorder, plugIn, out.string());
      player.Play();
      player.EndScreens();
      UnloadPlugIn(recorder, *module, host.screens());
      player.Finish();
      if (player.failures() > 0) status = kExitFailed;
    }
    RecordDrawingObjectsLeft(recorder);
  }

  StopCallGuards();
  InstallPlatformRecorder(nullptr);
  RevaDiridPlugIn::InstallHostServices(nullptr);
  recorder.Event("end", {{"status", status}});
  PrintWhereEverythingIs(out);
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  SimOptions options;
  try {
    options = ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const InputError& e) {
    std::fprintf(stderr, "revadirid-sim: %s\n%s", e.what(), kSimUsage);
    return kExitBadInput;
  }
  if (options.help) {
    std::fputs(kSimUsage, stdout);
    return kExitOk;
  }
  return Run(options);
}
