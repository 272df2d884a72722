// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The eleven entry points of the driver library, each null when the library or the export is
// missing. The wired link takes its entries from this table alone, so the real library (resolved
// from the .so), the simulated mouse on its cable and the tests' doubles all stand behind it.

#include "platform/run_time_library.h"

#include "velkaro/hiddriver_api.h"

namespace velkaro {

struct DriverEntryTable {
    VelkaroSetVidPid Set_VIDPID = nullptr;
    VelkaroOpenDevMonitor Open_DevMonitor = nullptr;
    VelkaroOpenFeatureDevice Open_FeatureDevice = nullptr;
    VelkaroOpenReportDevice Open_ReportDevice = nullptr;
    VelkaroWriteUsb WriteUSB = nullptr;
    VelkaroCloseFeatureDevice Close_FeatureDevice = nullptr;
    VelkaroCloseReportDevice Close_ReportDevice = nullptr;
    VelkaroCloseDevMonitor Close_DevMonitor = nullptr;
    VelkaroSetFeature SetFeature = nullptr;
    VelkaroGetFeature GetFeature = nullptr;
    VelkaroReadUsb ReadUSB = nullptr;

    bool empty() const {
        return !Set_VIDPID && !Open_DevMonitor && !Open_FeatureDevice && !Open_ReportDevice && !WriteUSB &&
               !Close_FeatureDevice && !Close_ReportDevice && !Close_DevMonitor && !SetFeature &&
               !GetFeature && !ReadUSB;
    }
};

// Resolves the eleven exports by name (all null when the library is not loaded).
DriverEntryTable resolveDriverEntries(const RunTimeLibrary& library);

} // namespace velkaro
