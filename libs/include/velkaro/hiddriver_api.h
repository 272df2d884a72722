// SPDX-License-Identifier: GPL-3.0-or-later
/* The eleven entry points of libhiddriver_4k_1.so, the wired link's driver library. All take and
 * return 32-bit values or pointers.
 *
 * Open_DevMonitor starts watching for the device and posts, through the target:
 *   stateMessage (1556) with wParam 1 when the device arrives and 0 when it is removed;
 *   dataMessage (1555) with wParam a malloc()ed 64-byte buffer holding one input report of the
 *   report device, laid out as a HID status report (byte 0 report id, byte 1 marker 0x91, byte 2
 *   sub-type, bytes 3 and 4 the value); the program frees it (post_target.h).
 * Open_ReportDevice returns non-zero when the report device is open. WriteUSB writes one 64-byte
 * framed report; it never touches a closed device, whichever thread closes it. Close_DevMonitor
 * returns once every thread of the library has ended. */
#ifndef VELKARO_HIDDRIVER_API_H
#define VELKARO_HIDDRIVER_API_H

#include "velkaro/post_target.h"

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef int32_t (*VelkaroSetVidPid)(int32_t vendorId, int32_t productId);
typedef int32_t (*VelkaroOpenDevMonitor)(const VelkaroPostTarget* target, int32_t dataMessage,
                                         int32_t stateMessage);
typedef int32_t (*VelkaroOpenFeatureDevice)(void);
typedef int32_t (*VelkaroOpenReportDevice)(void);
typedef int32_t (*VelkaroWriteUsb)(const uint8_t* data, int32_t length);
typedef int32_t (*VelkaroCloseFeatureDevice)(void);
typedef int32_t (*VelkaroCloseReportDevice)(void);
typedef int32_t (*VelkaroCloseDevMonitor)(void);
typedef int32_t (*VelkaroSetFeature)(const uint8_t* data, int32_t length);
typedef int32_t (*VelkaroGetFeature)(uint8_t* data, int32_t length);
typedef int32_t (*VelkaroReadUsb)(uint8_t* data, int32_t length);

#define VELKARO_HIDDRIVER_LIBRARY "libhiddriver_4k_1.so"

#ifdef __cplusplus
}
#endif

#endif
