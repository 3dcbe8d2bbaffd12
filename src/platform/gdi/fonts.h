// The packaged sans face behind every font, and text conversion. Internal.
#pragma once

#include <string>

#include "platform/gdi/font_data.h"

namespace gdi_internal {

// A font of the sans face, bold or regular. height > 0 is the cell height
// (ascent + descent) in pixels, height < 0 the em height, 0 a 16-pixel cell;
// sizes are capped at 2000 pixels. Widths come from whole-pixel advances, so
// they are the same for the same font and text on every call. Thread-safe.
FontData MakeSansFont(int height, bool bold);

// Appends `count` bytes of Windows-1252 text to `out` as UTF-8 (Cairo takes
// nothing else; invalid UTF-8 would put the context in an error state for
// good). A zero byte becomes a blank.
void AnsiToUtf8(const char* text, int count, std::string& out);

// Width in whole pixels of UTF-8 text in the font.
int TextWidth(const FontData& font, const char* utf8);

}  // namespace gdi_internal
