/*
 * Defines the one hook table, in which every hook starts null.
 */
#include "scope/screen_hooks.h"

ScreenHooks screenHooks;
