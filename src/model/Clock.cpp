/*
 * Creates the shared system clock on first use, once only.
 */
#include "Clock.h"

SystemClock& SystemClock::shared()
{
    static SystemClock clock;
    return clock;
}
