// Interlocked operations on 32-bit words shared between threads.
#include <platform/sync.h>

extern "C" LONG WINAPI InterlockedExchange(LONG volatile* target, LONG value) {
  return __atomic_exchange_n(target, value, __ATOMIC_SEQ_CST);
}

// On failure, the builtin writes the current value into `comparand`; on success it leaves it
// equal. Either way, returning it gives the target's value before the call.
extern "C" LONG WINAPI InterlockedCompareExchange(LONG volatile* target, LONG exchange, LONG comparand) {
  __atomic_compare_exchange_n(target, &comparand, exchange, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
  return comparand;
}

// add_fetch returns the new value, so 4 becomes 5 and 5 is returned.
extern "C" LONG WINAPI InterlockedIncrement(LONG volatile* target) {
  return __atomic_add_fetch(target, 1, __ATOMIC_SEQ_CST);
}

extern "C" LONG WINAPI InterlockedDecrement(LONG volatile* target) {
  return __atomic_sub_fetch(target, 1, __ATOMIC_SEQ_CST);
}
