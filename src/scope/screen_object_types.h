// The types of the screen objects the plug-in registers with the host, and
// who handles them. CVrnScreen hands a click or drag on an FTG object to ftg/
// (ftg/views/ftg_clicks.h) and every other to the scope (scope/screen_objects.h).
//
//   7001 stop bar          click: bar_click.h
//   7002 product button    click opens the menu; drag moves it (saved)
//   7003 menu row / button click: HandleScreenCommand
//   7004 FTG route line    click: greens-end mark       (FTG)
//   7005 FTG network node  click and drag               (FTG)
//   7006 traffic dot       click: the flight's FTG menu (FTG)
//   7007 FTG list panel    drag (saved)                 (FTG)
//   7008 FTG aircraft menu drag                         (FTG)
//   7010 mini window title drag
//   7011 LVP panel / pick window title  drag
//   7012, 7013 FTG join-route and holding-point picks   (FTG)
#pragma once

enum ScreenObjectType {
  kStopBar = 7001,
  kProductButton = 7002,
  kCommand = 7003,
  kFtgRouteLine = 7004,
  kFtgNode = 7005,
  kTrafficDot = 7006,
  kFtgListPanel = 7007,
  kFtgAircraftMenu = 7008,
  kMiniWindowTitle = 7010,
  kWindowHandle = 7011,
  kFtgJoinPick = 7012,
  kFtgHoldPick = 7013,
};
