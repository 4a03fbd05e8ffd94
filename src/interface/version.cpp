// The version call: the header's numbers, compiled into the library, so a
// player can tell which library it loaded from the header it was built with.
#include "pelkin.h"

extern "C" uint32_t PELKIN_CALL MorvanePelkinGetVersion(void) { return PELKIN_VERSION_NUMBER; }
