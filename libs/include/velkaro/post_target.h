// SPDX-License-Identifier: GPL-3.0-or-later
/* How a library loaded at run time reaches a window of the program: a post function and its
 * context. The program fills the record and keeps it alive until the library is unloaded.
 *
 * Threads: post may be called from any thread, at any time while the library is loaded. It never
 * blocks on the user-interface thread. A post that arrives after its window is gone is dropped.
 *
 * Buffers: a message whose wParam points to a buffer (WM_DRIVER_REPORT, 1555) hands the buffer to
 * the program. The library allocates it with malloc(); from the moment post is called the program
 * owns it and frees it exactly once with free(), after handling the message or when the message is
 * dropped.
 *
 * Event times: a library that knows when the event behind a message happened (the input hook: the
 * X server's time of the raw event) calls postTimed instead of post, when the program filled it in.
 * The time is in milliseconds of that library's own clock, 32 bits, wrapping: only differences
 * between times of one library mean anything. A program that leaves postTimed null (zeroed) gets
 * every message through post, as before. */
#ifndef VELKARO_POST_TARGET_H
#define VELKARO_POST_TARGET_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef void (*VelkaroPostFunction)(void* context, uint32_t message, uintptr_t wParam, intptr_t lParam);

typedef void (*VelkaroTimedPostFunction)(void* context, uint32_t message, uintptr_t wParam, intptr_t lParam,
                                         uint32_t eventTime);

typedef struct VelkaroPostTarget {
    VelkaroPostFunction post;
    void* context;
    /* Optional; null: post is used. */
    VelkaroTimedPostFunction postTimed;
} VelkaroPostTarget;

#ifdef __cplusplus
}
#endif

#endif
