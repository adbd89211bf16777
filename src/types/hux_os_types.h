// The operating-system service types that shared records hold: the lock
// the adapter record and its queues keep, and the callback a timer runs.
// The services themselves are in os/os_i.h.
#pragma once

#include <pthread.h>

typedef pthread_mutex_t HUX_SPIN_LOCK;

typedef void (*HUX_TIMER_CALLBACK)(void* Context);
