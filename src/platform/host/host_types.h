// The names the plug-in interface and the host's services share: the opaque
// handle into the host's records, the classes passed by pointer and the
// connection types. Their own file so HostServices.h need not include the
// interface that forwards to it.
#pragma once

namespace RevaDiridPlugIn {

class CPlugIn;
class CRadarScreen;

using HostHandle = const void*;

// GetConnectionType
constexpr int CONNECTION_TYPE_NO = 0;
constexpr int CONNECTION_TYPE_DIRECT = 1;
constexpr int CONNECTION_TYPE_VIA_PROXY = 2;
constexpr int CONNECTION_TYPE_SIMULATOR_SERVER = 3;
constexpr int CONNECTION_TYPE_PLAYBACK = 4;
constexpr int CONNECTION_TYPE_SIMULATOR_CLIENT = 5;
constexpr int CONNECTION_TYPE_SWEATBOX = 6;

}  // namespace RevaDiridPlugIn
