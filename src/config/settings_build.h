// Building settings.json's document from the settings model. Host thread; the
// caller does not hold stateMutex (the build takes it twice).
#pragma once

#include <nlohmann/json.hpp>

// Every key of the model (the palette included) with its current value;
// "token" only while the token file does not hold the token. Members come out
// in ascending key order, as the JSON library keeps them.
nlohmann::json BuildSettingsJson();
