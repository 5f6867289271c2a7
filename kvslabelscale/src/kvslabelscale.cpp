// The library's main file. Loading needs no work: the link, the settings and the weight
// listener are created on first use. Unloading frees them (uScaleDllExport.cpp, uConfig.cpp):
// a link still open is closed without a disconnect request, since the host has gone.
#include "kvslabelscale.h"
