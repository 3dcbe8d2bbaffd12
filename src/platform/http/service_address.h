// Where the lighting service lives unless the environment says otherwise
// (VARNOKE_API_HOST, VARNOKE_SITE_URL). Both are placeholders under the
// reserved ".example" domain: the real addresses are configuration.
#pragma once

inline constexpr const char* kDefaultApiHost = "api.varnoke.example";
inline constexpr const char* kDefaultSiteUrl = "https://varnoke.example";
