#include "service/device_label.h"

#include "platform/sys/system.h"

std::string DeviceLabel() {
  std::string name = GetComputerName();
  if (name.empty()) name = "PC";
  return name + " \xC2\xB7 RevaDirid";
}
