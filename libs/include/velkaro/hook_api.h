// SPDX-License-Identifier: GPL-3.0-or-later
/* The seven entry points of libHook.so, the input-hook library. Each takes at most one value.
 * While enabled, the library posts WM_HOOK_INPUT (1034) through the target last given to
 * installhook: wParam a Windows virtual-key code (lParam 0 press, 1 release), or a mouse-button
 * message 513/514, 516/517, 519/520, or 523/524 with the side-button number in lParam (1 forward,
 * 2 back). Wheel events are never posted. Nothing is posted after removehook, which returns only
 * once the library's thread has ended. */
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
