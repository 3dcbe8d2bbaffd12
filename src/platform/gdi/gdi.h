// Drawing over Cairo with the platform's names and pixel rules.
//
// Index:
//   objects   - pens, brushes, fonts, regions, stock objects, SelectObject,
//               DeleteObject
//   contexts  - memory device contexts, bitmaps, DIB sections, BitBlt,
//               AlphaBlend, GetPixel
//   lines     - MoveToEx, LineTo, Polyline, Polygon, Rectangle, FillRect,
//               Ellipse, clipping
//   text      - TextOutA, DrawTextA, GetTextExtentPoint32A and text state
//
// Pixel rules, as the platform draws them: an integer coordinate names a whole
// pixel; right and bottom edges of rectangles and ellipses are exclusive; a
// 1-pixel line covers whole pixels and leaves out its last point; nothing but
// text is anti-aliased. Colours are COLORREF (RGB). Handles are never reused
// while the process lives, so a stale handle stays invalid. Every call is
// safe from any thread (one process-wide lock), though only the host thread
// draws. Calls on an invalid handle fail as the platform's do (FALSE, null,
// CLR_INVALID) and draw nothing.
#pragma once

#include "platform/gdi/wintypes.h"

// ---------------------------------------------------------------- objects

// Pen styles (CreatePen, ExtCreatePen).
constexpr int PS_SOLID = 0;
constexpr int PS_DASH = 1;
constexpr int PS_DOT = 2;
constexpr int PS_DASHDOT = 3;
constexpr int PS_DASHDOTDOT = 4;
constexpr int PS_NULL = 5;
constexpr int PS_INSIDEFRAME = 6;
constexpr int PS_USERSTYLE = 7;
constexpr int PS_STYLE_MASK = 0x0000000F;
constexpr int PS_ENDCAP_ROUND = 0x00000000;
constexpr int PS_ENDCAP_SQUARE = 0x00000100;
constexpr int PS_ENDCAP_FLAT = 0x00000200;
constexpr int PS_ENDCAP_MASK = 0x00000F00;
constexpr int PS_JOIN_ROUND = 0x00000000;
constexpr int PS_JOIN_BEVEL = 0x00001000;
constexpr int PS_JOIN_MITER = 0x00002000;
constexpr int PS_JOIN_MASK = 0x0000F000;
constexpr int PS_COSMETIC = 0x00000000;
constexpr int PS_GEOMETRIC = 0x00010000;
constexpr int PS_TYPE_MASK = 0x000F0000;

// Brush styles of LOGBRUSH.
constexpr UINT BS_SOLID = 0;
constexpr UINT BS_NULL = 1;
constexpr UINT BS_HOLLOW = BS_NULL;

struct LOGBRUSH {
  UINT lbStyle;
  COLORREF lbColor;
  ULONG_PTR lbHatch;
};

// Stock objects (GetStockObject).
constexpr int WHITE_BRUSH = 0;
constexpr int LTGRAY_BRUSH = 1;
constexpr int GRAY_BRUSH = 2;
constexpr int DKGRAY_BRUSH = 3;
constexpr int BLACK_BRUSH = 4;
constexpr int NULL_BRUSH = 5;
constexpr int HOLLOW_BRUSH = NULL_BRUSH;
constexpr int WHITE_PEN = 6;
constexpr int BLACK_PEN = 7;
constexpr int NULL_PEN = 8;
constexpr int SYSTEM_FONT = 13;
constexpr int DEFAULT_GUI_FONT = 17;

// Font weights and the CreateFontA arguments the drawing code passes.
constexpr int FW_DONTCARE = 0;
constexpr int FW_NORMAL = 400;
constexpr int FW_BOLD = 700;
constexpr DWORD ANSI_CHARSET = 0;
constexpr DWORD DEFAULT_CHARSET = 1;
constexpr DWORD OUT_DEFAULT_PRECIS = 0;
constexpr DWORD CLIP_DEFAULT_PRECIS = 0;
constexpr DWORD DEFAULT_QUALITY = 0;
constexpr DWORD ANTIALIASED_QUALITY = 4;
constexpr DWORD CLEARTYPE_QUALITY = 5;
constexpr DWORD DEFAULT_PITCH = 0;

// Region kinds returned by SelectClipRgn.
constexpr int RGN_ERROR = 0;  // the platform calls it ERROR
constexpr int NULLREGION = 1;
constexpr int SIMPLEREGION = 2;
constexpr int COMPLEXREGION = 3;

constexpr COLORREF CLR_INVALID = 0xFFFFFFFF;
constexpr UINT GDI_ERROR = 0xFFFFFFFF;

// A cosmetic pen: PS_SOLID, PS_DASH, PS_DOT, PS_DASHDOT, PS_DASHDOTDOT or
// PS_NULL. Width 0 draws 1 pixel; wider pens are solid with round ends and
// joins whatever the style asks, as on the platform. Null on a bad style.
HPEN CreatePen(int style, int width, COLORREF colour);

// A geometric pen (PS_GEOMETRIC with a style, an end cap and a join) drawn
// with the brush's colour, or a cosmetic one of width 1. Dashes scale with the
// width. User styles are not supported (null), nor is a style table for any
// other style. A BS_NULL brush gives a pen that draws nothing.
HPEN ExtCreatePen(DWORD style, DWORD width, const LOGBRUSH* brush, DWORD styleCount,
                  const DWORD* styleTable);

HBRUSH CreateSolidBrush(COLORREF colour);

// A font of the packaged sans face (any face name, "Tahoma" included).
// height > 0 is the cell height in pixels (ascent plus descent), as the
// platform reads it; height < 0 the em height; 0 a 16-pixel cell. Weights of
// 600 and more are bold. Width, angles, italic, underline, strike-out, charset,
// precision, quality and pitch are accepted and ignored.
HFONT CreateFontA(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                  DWORD underline, DWORD strikeOut, DWORD charSet, DWORD outPrecision,
                  DWORD clipPrecision, DWORD quality, DWORD pitchAndFamily, LPCSTR faceName);

// A rectangular region; the corners may come in any order.
HRGN CreateRectRgn(int left, int top, int right, int bottom);

// One of the stock objects above; they are shared and never deleted.
HGDIOBJ GetStockObject(int index);

// Selects a pen, brush, font or bitmap into the context and returns the one of
// the same kind it replaces; null on failure. A bitmap goes only into a memory
// context and into one context at a time. A region is a clip (SelectClipRgn)
// and returns its kind cast to a handle.
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);

// Frees an object. FALSE when the handle is not a live object or the object
// is still selected into a device context (select the previous one back
// first). Stock objects are never freed; deleting one succeeds.
BOOL DeleteObject(HGDIOBJ object);

// --------------------------------------------------------------- contexts

// 32-bit DIB description; only BI_RGB, 32 bits, top-down (negative height).
constexpr DWORD BI_RGB = 0;
constexpr UINT DIB_RGB_COLORS = 0;

struct BITMAPINFOHEADER {
  DWORD biSize;
  LONG biWidth;
  LONG biHeight;
  WORD biPlanes;
  WORD biBitCount;
  DWORD biCompression;
  DWORD biSizeImage;
  LONG biXPelsPerMeter;
  LONG biYPelsPerMeter;
  DWORD biClrUsed;
  DWORD biClrImportant;
};
struct RGBQUAD {
  BYTE rgbBlue;
  BYTE rgbGreen;
  BYTE rgbRed;
  BYTE rgbReserved;
};
struct BITMAPINFO {
  BITMAPINFOHEADER bmiHeader;
  RGBQUAD bmiColors[1];
};

// Raster operation of BitBlt; only the copy exists.
constexpr DWORD SRCCOPY = 0x00CC0020;

// AlphaBlend's blend description.
constexpr BYTE AC_SRC_OVER = 0x00;
constexpr BYTE AC_SRC_ALPHA = 0x01;
struct BLENDFUNCTION {
  BYTE BlendOp;
  BYTE BlendFlags;
  BYTE SourceConstantAlpha;
  BYTE AlphaFormat;
};

// GetDeviceCaps indices.
constexpr int HORZRES = 8;
constexpr int VERTRES = 10;
constexpr int BITSPIXEL = 12;
constexpr int PLANES = 14;
constexpr int LOGPIXELSX = 88;
constexpr int LOGPIXELSY = 90;

// A memory device context holding a 1x1 default bitmap, with the platform's
// defaults (black pen, white brush, black text on an opaque white background).
// `like` may be null or any live context. Free it with DeleteDC.
HDC CreateCompatibleDC(HDC like);

// Frees a memory context; its selected objects become free to delete. FALSE
// for a window context (ReleaseDC frees those) or a dead handle.
BOOL DeleteDC(HDC dc);

// An opaque 32-bit bitmap of the given size, cleared to black. Null when the
// context is dead or a side is not positive or too large.
HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height);

// A 32-bit top-down DIB of premultiplied BGRA pixels, rows of width * 4 bytes,
// cleared to zero; *bits receives the pixels, which live until DeleteObject.
// Null (and *bits null) for any other layout. `dc`, `section` and `offset` are
// accepted and ignored.
HBITMAP CreateDIBSection(HDC dc, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section,
                         DWORD offset);

// Copies a width x height block from src at (srcX, srcY) to dst at (x, y),
// within dst's clip. Only SRCCOPY. Parts of the block outside the source are
// left alone in dst. Source and destination may be the same context.
BOOL BitBlt(HDC dst, int x, int y, int width, int height, HDC src, int srcX, int srcY, DWORD rop);

// Blends src's block over dst's block (scaled when the sizes differ), source
// over: with AC_SRC_ALPHA the source is premultiplied per-pixel alpha, and
// SourceConstantAlpha scales it as a whole. FALSE when a size is negative or
// the source block leaves the source bitmap.
BOOL AlphaBlend(HDC dst, int x, int y, int width, int height, HDC src, int srcX, int srcY,
                int srcWidth, int srcHeight, BLENDFUNCTION blend);

// The stored colour of a pixel (premultiplied where the bitmap has alpha);
// CLR_INVALID outside the bitmap or for a dead context.
COLORREF GetPixel(HDC dc, int x, int y);

// Size of the context's bitmap or window, 32 bits per pixel, 96 dpi.
int GetDeviceCaps(HDC dc, int index);

// ------------------------------------------------------------------ lines

// The current position used by LineTo; `previous` (may be null) gets the old.
BOOL MoveToEx(HDC dc, int x, int y, POINT* previous);

// A line with the selected pen from the current position up to, not
// including, (x, y), which becomes the current position.
BOOL LineTo(HDC dc, int x, int y);

// Connected lines through `count` points (at least 2) with the selected pen.
BOOL Polyline(HDC dc, const POINT* points, int count);

// A closed polygon (at least 2 points) filled with the selected brush (odd-even
// rule, right and bottom edges exclusive) and outlined with the pen.
BOOL Polygon(HDC dc, const POINT* points, int count);

// A rectangle covering [left, right) x [top, bottom): filled with the selected
// brush, its frame drawn inside the edges with the selected pen.
BOOL Rectangle(HDC dc, int left, int top, int right, int bottom);

// Fills [left, right) x [top, bottom) with `brush`; the selected pen and brush
// do not matter. Nonzero on success.
int FillRect(HDC dc, const RECT* rect, HBRUSH brush);

// The ellipse inscribed in [left, right) x [top, bottom), filled with the
// brush and outlined inside its box with the pen.
BOOL Ellipse(HDC dc, int left, int top, int right, int bottom);

// Limits drawing to a copy of the region (the region may be deleted after);
// null removes the clip. Returns the clip's kind, RGN_ERROR on failure.
int SelectClipRgn(HDC dc, HRGN region);

// ------------------------------------------------------------------- text

// Text alignment (SetTextAlign): one horizontal and one vertical flag.
constexpr UINT TA_NOUPDATECP = 0;
constexpr UINT TA_UPDATECP = 1;
constexpr UINT TA_LEFT = 0;
constexpr UINT TA_RIGHT = 2;
constexpr UINT TA_CENTER = 6;
constexpr UINT TA_TOP = 0;
constexpr UINT TA_BOTTOM = 8;
constexpr UINT TA_BASELINE = 24;

// Background modes (SetBkMode).
constexpr int TRANSPARENT = 1;
constexpr int OPAQUE = 2;

// DrawTextA formats.
constexpr UINT DT_TOP = 0x0000;
constexpr UINT DT_LEFT = 0x0000;
constexpr UINT DT_CENTER = 0x0001;
constexpr UINT DT_RIGHT = 0x0002;
constexpr UINT DT_VCENTER = 0x0004;
constexpr UINT DT_BOTTOM = 0x0008;
constexpr UINT DT_SINGLELINE = 0x0020;
constexpr UINT DT_NOCLIP = 0x0100;
constexpr UINT DT_CALCRECT = 0x0400;
constexpr UINT DT_NOPREFIX = 0x0800;

// Each returns the previous value; GDI_ERROR, CLR_INVALID or 0 on a dead
// context (or, for SetBkMode, a mode other than TRANSPARENT and OPAQUE).
UINT SetTextAlign(HDC dc, UINT align);
UINT GetTextAlign(HDC dc);
COLORREF SetTextColor(HDC dc, COLORREF colour);
COLORREF SetBkColor(HDC dc, COLORREF colour);
int SetBkMode(HDC dc, int mode);

// Draws `count` bytes of text (Windows-1252) in the selected font and text
// colour at (x, y) as SetTextAlign places it; with OPAQUE the text cell is
// first filled with the background colour. With TA_UPDATECP it starts at the
// current position and moves it past the text.
BOOL TextOutA(HDC dc, int x, int y, LPCSTR text, int count);

// The width of the text and the font's cell height, in pixels. The width is
// the sum of whole-pixel advances, the same for the same font and text.
BOOL GetTextExtentPoint32A(HDC dc, LPCSTR text, int count, SIZE* size);

// Draws text in a rectangle: DT_LEFT/CENTER/RIGHT across, and with
// DT_SINGLELINE also DT_TOP/VCENTER/BOTTOM down; otherwise one line per
// line break from the top. Clipped to the rectangle unless DT_NOCLIP. An '&'
// takes the next character literally unless DT_NOPREFIX (nothing is
// underlined). DT_CALCRECT only sets the rectangle's right and bottom to fit.
// count -1 reads up to the terminating zero. Returns the text's height, 0 on
// failure.
int DrawTextA(HDC dc, LPCSTR text, int count, RECT* rect, UINT format);
