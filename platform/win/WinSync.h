// Windows-style waitable objects: events and semaphores behind HANDLEs, and
// waits on one or several of them with a timeout. A clock signals them; the
// threads that pace a stream wait on them.
#pragma once

#include "platform/win/WinTypes.h"

namespace win {

struct TWinWaitable;
using HANDLE = TWinWaitable*;  // a waitable object; null is no object

inline constexpr DWORD INFINITE = 0xFFFFFFFF;     // wait without a limit
inline constexpr DWORD WAIT_OBJECT_0 = 0;         // the first object (plus its index) was signalled
inline constexpr DWORD WAIT_TIMEOUT = 258;        // nothing was signalled in time
inline constexpr DWORD WAIT_FAILED = 0xFFFFFFFF;  // a bad handle or argument

// An event: manual-reset stays set until ResetEvent; auto-reset wakes one wait.
HANDLE CreateEventW(void* security, BOOL manualReset, BOOL initialState, LPCWSTR name);
// A semaphore counting from initial up to maximum.
HANDLE CreateSemaphoreW(void* security, LONG initial, LONG maximum, LPCWSTR name);
BOOL SetEvent(HANDLE h);    // sets an event; FALSE for a non-event
BOOL ResetEvent(HANDLE h);  // clears an event; FALSE for a non-event
// Adds count to a semaphore; FALSE (and no change) when it would pass the maximum.
BOOL ReleaseSemaphore(HANDLE h, LONG count, LONG* previous);
// Waits for one object; WAIT_OBJECT_0, WAIT_TIMEOUT or WAIT_FAILED.
DWORD WaitForSingleObject(HANDLE h, DWORD ms);
// Waits for any (waitAll FALSE) of up to 64 objects; WAIT_OBJECT_0 + index of the one taken.
DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD ms);
BOOL CloseHandle(HANDLE h);  // frees the object; waits on it must have ended

}  // namespace win
