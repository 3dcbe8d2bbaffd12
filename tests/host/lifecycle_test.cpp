// Loading, driving and unloading the real plug-in file, as a host does.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>

#include "support/fake_host.h"
#include "support/test_paths.h"

namespace {

using InitFn = void (*)(RevaDiridPlugIn::CPlugIn**);
using ExitFn = void (*)();

// dlopen's bin/varnoke.so with its entry points.
struct LoadedPlugin {
  // If the file cannot be opened, all three pointers stay null, and the tests assert on the handle
  // and print dlerror(). RTLD_NOW resolves every function at once, so a missing symbol fails here
  // and not in the middle of a test; RTLD_LOCAL keeps the plug-in's symbols out of later lookups
  // by other libraries.
  LoadedPlugin() {
    handle = dlopen((std::string(VARNOKE_BIN_DIR) + "/varnoke.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) return;
    init = reinterpret_cast<InitFn>(dlsym(handle, "RevaDiridPlugInInit"));
    exit = reinterpret_cast<ExitFn>(dlsym(handle, "RevaDiridPlugInExit"));
  }
  // This only closes the library and does not call exit(). A test that created an instance has to
  // call exit() itself, while the code is still mapped.
  ~LoadedPlugin() {
    if (handle) dlclose(handle);
  }
  void* handle = nullptr;
  InitFn init = nullptr;
  ExitFn exit = nullptr;
};

}  // namespace

TEST(PluginLifecycle, RegistersNameVersionTagItemsAndFunctionsInOrder) {
  // The host and its scope are declared before the plug-in, so they are destroyed after it and are
  // there for as long as the library is open.
  FakeHost host;
  FakeHostScope scope(host);
  LoadedPlugin plugin;
  ASSERT_NE(plugin.handle, nullptr) << dlerror();
  ASSERT_NE(plugin.init, nullptr);
  ASSERT_NE(plugin.exit, nullptr);

  RevaDiridPlugIn::CPlugIn* instance = nullptr;
  plugin.init(&instance);
  ASSERT_NE(instance, nullptr);
  // The registrations are kept in the fake host, so they can still be checked after the plug-in
  // has gone.
  plugin.exit();

  const char* functions[] = {"FTG menu",
                             "FTG handoff menu",
                             "FTG show/hide (toggle)",
                             "FTG request / withdraw",
                             "FTG standard routes",
                             "FTG route to destination",
                             "FTG route node by node",
                             "FTG edit route",
                             "FTG confirm / send",
                             "FTG discard / clear draft",
                             "FTG stop / go",
                             "FTG stop",
                             "FTG go",
                             "FTG clear route",
                             "FTG end",
                             "FTG adopt",
                             "FTG accept handoff",
                             "FTG reject handoff",
                             "FTG cancel handoff"};
  // One plug-in entry, two tag item types and 19 functions make 22. The size is asserted because
  // the checks below index into the list.
  ASSERT_EQ(host.registrations.size(), 1u + 2u + 19u);
  EXPECT_EQ(host.registrations[0].kind, "plugin");
  EXPECT_EQ(host.registrations[0].code, 16);
  EXPECT_EQ(host.registrations[0].name, "Varnoke");
  EXPECT_EQ(host.registrations[0].version, "1.6.2");
  EXPECT_EQ(host.registrations[1].kind, "tagItemType");
  EXPECT_EQ(host.registrations[1].name, "FTG status");
  EXPECT_EQ(host.registrations[1].code, 2);
  EXPECT_EQ(host.registrations[2].name, "FTG route");
  EXPECT_EQ(host.registrations[2].code, 3);
  // Functions start at entry 3, after the plug-in and the tag items. Their codes follow the order
  // of the names: "FTG menu" is 7121 and "FTG cancel handoff", at i = 18, is 7139.
  for (int i = 0; i < 19; ++i) {
    const auto& r = host.registrations[3 + i];
    EXPECT_EQ(r.kind, "tagFunction");
    EXPECT_EQ(r.code, 7121 + i);
    EXPECT_EQ(r.name, functions[i]);
  }
}

TEST(PluginLifecycle, RepeatedLoadTimerAndUnloadRunsClean) {
  FakeHost host;
  FakeHostScope scope(host);
  // Each round opens and closes the library anew. The 400 timer calls may give only 20 chat lines,
  // one for each load, so the hint must not be repeated within a load.
  for (int round = 0; round < 20; ++round) {
    LoadedPlugin plugin;
    ASSERT_NE(plugin.handle, nullptr) << dlerror();
    RevaDiridPlugIn::CPlugIn* instance = nullptr;
    plugin.init(&instance);
    ASSERT_NE(instance, nullptr);
    for (int call = 0; call < 20; ++call) instance->OnHostTimer();
    plugin.exit();
    plugin.exit();  // a second exit does nothing
  }
  // Without a token the first timer call of every load gives the token hint.
  ASSERT_EQ(host.chat.size(), 20u);
  for (const auto& line : host.chat) {
    EXPECT_EQ(line.text, "loaded - click the Varnoke button to set your token");
    EXPECT_EQ(line.handler, "Varnoke");
    EXPECT_EQ(line.sender, "");
  }
}

TEST(PluginLifecycle, ExitWithoutInstanceDoesNothing) {
  FakeHost host;
  FakeHostScope scope(host);
  LoadedPlugin plugin;
  ASSERT_NE(plugin.handle, nullptr) << dlerror();
  // init() was not called, so there is no instance to remove, and exit() has to cope with that.
  plugin.exit();
  EXPECT_TRUE(host.registrations.empty());
}
