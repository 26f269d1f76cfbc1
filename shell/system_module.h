#pragma once
// Modules of the system folder, loaded by their full path.
#include <windows.h>

// Loads a module of the system directory by its full path, never through the DLL search path,
// which includes the program's folder and the current folder, where a planted PASSWORD.CPL could
// unlock the saver, or a planted DLL of a name that an older Windows lacks run code in the user's
// session. NULL when it cannot be loaded.
HMODULE LoadSystemModule(const char* fileName);
