#include "platform/event_loop.h"
// The interface has no code of its own; this file keeps the header in the library's build so a
// broken declaration shows up at once.
