#include "chip/CYmGlobals.h"
