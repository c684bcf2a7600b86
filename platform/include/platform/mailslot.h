// Mailslots: named, machine-local datagram channels.
//
// The creator reads; writers open the name with CreateFileA and write whole
// messages. One creator per name (a second CreateMailslotA fails with
// ERROR_ALREADY_EXISTS); opening a name nobody created fails with
// ERROR_FILE_NOT_FOUND; messages arrive whole and in order; a write never
// blocks (a full reader queue makes it fail); GetMailslotInfo tells the next
// message's size without taking it (MAILSLOT_NO_MESSAGE when none); ReadFile
// takes exactly one message and refuses a buffer too small for it
// (ERROR_INSUFFICIENT_BUFFER, the message stays). A slot disappears with the
// process that created it. Names ignore case and belong to the machine root:
// two roots never see each other's slots.
#pragma once

#include <platform/types.h>

#define MAILSLOT_WAIT_FOREVER 0xFFFFFFFFu
#define MAILSLOT_NO_MESSAGE 0xFFFFFFFFu

extern "C" {
TRSM_API HANDLE WINAPI CreateMailslotA(LPCSTR name, DWORD max_message_size, DWORD read_timeout_ms,
                                       LPSECURITY_ATTRIBUTES security);
TRSM_API BOOL WINAPI GetMailslotInfo(HANDLE mailslot, LPDWORD max_message_size, LPDWORD next_size,
                                     LPDWORD message_count, LPDWORD read_timeout_ms);
TRSM_API BOOL WINAPI SetMailslotInfo(HANDLE mailslot, DWORD read_timeout_ms);
}
