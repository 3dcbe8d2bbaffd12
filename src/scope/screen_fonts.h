// The screen's fonts and outline pen, which every drawing routine selects.
#pragma once

class ScopeScreen;

// Makes the five "Tahoma" fonts (13 normal; 13, 11, 14 and 16 bold) and the
// 1-pixel outline pen RGB(28, 30, 34) when fontNormal13 is still null;
// otherwise nothing. Host thread; no lock.
void EnsureScreenFonts(ScopeScreen& screen);
