// A host of the library may include its public header, not its internals.
#include "rawmill/rawmill.h"
#include "input/decoder.h"
