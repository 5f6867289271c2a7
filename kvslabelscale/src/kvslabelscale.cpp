// The library's main file: objects that live from load to unload are set up and torn down here.
#include "kvslabelscale.h"
