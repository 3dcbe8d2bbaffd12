// The menu, its panels and its commands on a real screen of a fake host that
// also hands the screen its plug-in object and keeps the edit boxes opened,
// with logging on in a temporary plug-in folder (settings.json lands there)
// and the browser opens recorded.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "config/pinned_settings.h"
#include "platform/sys/system.h"
#include "scope/claims_list.h"
#include "scope/ftg_overlay.h"
#include "scope/lvp_panel.h"
#include "scope/menu_panel.h"
#include "scope/screen_commands.h"
#include "screen_fixture.h"

class MenuHost : public ScreenFakeHost {
 public:
  struct EditBox {
    RECT area;
    int functionId;
    std::string initial;
  };
  std::vector<EditBox> editBoxes;
  RevaDiridPlugIn::CPlugIn* plugIn = nullptr;

  RevaDiridPlugIn::CPlugIn* ScreenPlugIn(const RevaDiridPlugIn::CRadarScreen*) override { return plugIn; }
  void OpenPopupEdit(RevaDiridPlugIn::CPlugIn*, RECT area, int functionId, const char* initial) override {
    editBoxes.push_back({area, functionId, initial ? initial : ""});
  }
};

class BrowserRecorder : public PlatformRecorder {
 public:
  std::vector<std::string> opened;
  void SoundPlayed(const void*, std::size_t, unsigned) override {}
  void BrowserOpened(const std::string& url) override { opened.push_back(url); }
};

class MenuTest : public ScreenTest {
 protected:
  MenuTest() {
    RevaDiridPlugIn::InstallHostServices(&menuHost_);
    plugIn_ = std::make_unique<BareHostPlugIn>();
    menuHost_.plugIn = plugIn_.get();
    InstallPlatformRecorder(&browser_);
    ResetMenuState();
    screen_ = OpenScreen();
  }
  ~MenuTest() override {
    for (CVrnScreen* screen : std::vector<CVrnScreen*>(liveScreens)) screen->OnScreenClose();
    InstallPlatformRecorder(nullptr);
    plugIn_.reset();
    RevaDiridPlugIn::InstallHostServices(&host_);
    ResetMenuState();
  }

  static void ResetMenuState() {
    expandedClaimAirports.clear();
    openMenuSections.clear();
    lvpPanelPos = POINT{-1, -1};
    ftgPanelOpen = false;
    vaccInForce = false;
    pinnedForcedSettings = nlohmann::json::object();
    pinnedUserValues = nlohmann::json::object();
  }

  // A click on the command object `text` covering `area`.
  void Command(const std::string& text, RECT area = RECT{20, 60, 240, 78}) {
    screen_->OnScreenObjectClick(7003, text.c_str(), POINT{area.left + 2, area.top + 2}, area,
                                 RevaDiridPlugIn::BUTTON_LEFT);
  }

  // Pins `key` to `value` the way the host timer applies a pinned-settings
  // document.
  static void Pin(const std::string& key, const nlohmann::json& value) {
    vaccInForce = true;
    pinnedForcedSettings[key] = {{"value", value}};
  }

  int Refreshes() const { return menuHost_.refreshRequests; }
  std::string SettingsText() const { return ReadFileOrEmpty(log_.folder().File("settings.json")); }
  nlohmann::json Settings() const { return nlohmann::json::parse(SettingsText()); }

  // The command objects the last drawing registered, in order.
  std::vector<std::string> CommandIds() const {
    std::vector<std::string> ids;
    for (const ScreenFakeHost::Object& object : menuHost_.objects)
      if (object.type == 7003) ids.push_back(object.id);
    return ids;
  }
  const ScreenFakeHost::Object* FindObject(const std::string& id) const {
    for (auto it = menuHost_.objects.rbegin(); it != menuHost_.objects.rend(); ++it)
      if (it->id == id) return &*it;
    return nullptr;
  }
  // The first refresh phase alone, with the objects of this drawing only.
  void Redraw() {
    menuHost_.objects.clear();
    Refresh(screen_, RevaDiridPlugIn::REFRESH_PHASE_BEFORE_TAGS);
  }

  ProductLogScope log_;
  MenuHost menuHost_;
  std::unique_ptr<BareHostPlugIn> plugIn_;
  BrowserRecorder browser_;
  CVrnScreen* screen_ = nullptr;
};
