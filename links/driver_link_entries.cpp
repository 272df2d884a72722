// SPDX-License-Identifier: GPL-3.0-or-later
#include "links/driver_link_entries.h"

namespace velkaro {

// Fills a DriverEntryTable by asking the given library for each export by its exact name, as the
// function type of the field that takes it. The string and the type must match the driver's own
// declaration: a misspelt name leaves its field null, and a wrong type shows only when the entry
// is called.
DriverEntryTable resolveDriverEntries(const RunTimeLibrary& library) {
    DriverEntryTable t;
    t.Set_VIDPID = library.entry<VelkaroSetVidPid>("Set_VIDPID");
    t.Open_DevMonitor = library.entry<VelkaroOpenDevMonitor>("Open_DevMonitor");
    t.Open_FeatureDevice = library.entry<VelkaroOpenFeatureDevice>("Open_FeatureDevice");
    t.Open_ReportDevice = library.entry<VelkaroOpenReportDevice>("Open_ReportDevice");
    t.WriteUSB = library.entry<VelkaroWriteUsb>("WriteUSB");
    t.Close_FeatureDevice = library.entry<VelkaroCloseFeatureDevice>("Close_FeatureDevice");
    t.Close_ReportDevice = library.entry<VelkaroCloseReportDevice>("Close_ReportDevice");
    t.Close_DevMonitor = library.entry<VelkaroCloseDevMonitor>("Close_DevMonitor");
    t.SetFeature = library.entry<VelkaroSetFeature>("SetFeature");
    t.GetFeature = library.entry<VelkaroGetFeature>("GetFeature");
    t.ReadUSB = library.entry<VelkaroReadUsb>("ReadUSB");
    return t;
}

} // namespace velkaro
