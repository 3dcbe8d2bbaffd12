// Where the plug-in keeps its files: the folder of the loaded varnoke.so.
// Any thread.
#pragma once

#include <string>

// An address inside the loaded plug-in, set by the library's load hook; the
// plug-in folder is the folder of the module holding it.
extern const void* moduleHandle;

// Full path of settings.json in the plug-in folder.
std::string SettingsFilePath();

// Full path of the token file "varnoke-token.txt" in the plug-in folder.
std::string TokenFilePath();

// The plug-in folder: the folder part of SettingsFilePath ("." without one).
std::string PluginFolder();

// Test only: files go to `folder` instead of the module's folder; empty
// restores the module's folder.
void SetPluginFolderForTest(const std::string& folder);
