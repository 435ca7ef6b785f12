// Included first in every toolkit file of the Windows build: windows.h, read once here, would
// otherwise turn names of our own (res::LoadString) into its ANSI or wide functions wherever it
// is included after them.
#pragma once

#include <windows.h>

#undef LoadString
