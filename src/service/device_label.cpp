/*
 * Reads the computer's name from the system and joins it to a fixed suffix.
 */
#include "service/device_label.h"

#include "platform/sys/system.h"

std::string DeviceLabel() { return DeviceLabelFor(GetComputerName()); }

std::string DeviceLabelFor(const std::string& computerName) {
  return (computerName.empty() ? std::string("PC") : computerName) + " \xC2\xB7 RevaDirid";
}
