// Numbers written straight into JSON text, exactly as the JSON library's
// compact dump writes them, for documents built without a tree of JSON
// values. Pure; any thread.
#pragma once

#include <string>

// The integer in decimal.
void AppendJsonInteger(std::string& out, long long value);

// The real as the library writes it, with the library's own digits (digits
// that read back the same value, plain while the decimal point lies within
// the first 15 digits, ".0" after an integral value, "0.0001" but "1e-05",
// "1.5e+20"); a negative zero is "-0.0", a value that is not finite "null".
void AppendJsonReal(std::string& out, double value);
