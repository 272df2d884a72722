// SPDX-License-Identifier: GPL-3.0-or-later
/* The seven entry points of libHook.so, the input-hook library. Each takes at most one value.
 * While enabled, the library posts WM_HOOK_INPUT (1034) through the target last given to
 * installhook: wParam a Windows virtual-key code (lParam 0 press, 1 release), or a mouse-button
 * message 513/514, 516/517, 519/520, or 523/524 with the side-button number in lParam (1 forward,
 * 2 back). Wheel events are never posted. Nothing is posted after removehook, which returns only
 * once the library's thread has ended.
 * A key that has no virtual key (brightness, media and vendor keys the table lacks) is posted with
 * the virtual key 0xFF, which no key of the table has, so a recording still sees it.
 * Every post goes through the target's postTimed when it is set, with the X server's time of the
 * raw event (milliseconds), so a program can measure the pauses between the events themselves. */
#ifndef VELKARO_HOOK_API_H
#define VELKARO_HOOK_API_H

#include "velkaro/post_target.h"

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef void (*VelkaroInstallMouseHook)(void);
typedef void (*VelkaroRemoveMouseHook)(void);
typedef void (*VelkaroEnableMouseHook)(int32_t on);
typedef void (*VelkaroInstallHook)(const VelkaroPostTarget* target);
typedef void (*VelkaroRemoveHook)(void);
typedef void (*VelkaroEnableHook)(int32_t on);
typedef void (*VelkaroMouseWheelEnable)(int32_t on);

#define VELKARO_HOOK_LIBRARY "libHook.so"

#ifdef __cplusplus
}
#endif

#endif
