// Definitions the readers' object files name from the plug-in's upper parts
// without the fuzzed functions using them. Empty while every reader links
// from its own floors.
