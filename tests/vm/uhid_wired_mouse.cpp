// SPDX-License-Identifier: GPL-3.0-or-later
#include "uhid_wired_mouse.h"

#include "libs/hiddriver/wired_interfaces.h"
#include "report_descriptor_builder.h"

namespace velkaro::vm {

namespace {

using namespace velkaro::hiddriver;

// Builds a wired mouse out of three uhid devices, one per interface, for the tests to drive. Each
// descriptor function describes one top-level collection, and create() passes the result through
// make(), which gives the three devices the same port prefix and IDs. The count here is one less
// than the report size because the report ID takes the first byte of a report and is declared
// separately.
constexpr uint8_t kReportBytes = uint8_t(kWiredReportSize - 1);

using Builder = ReportDescriptorBuilder;

// The second string is the port plus an interface suffix: port "usb-0000:00:14.0-6" with interface
// 1 gives "usb-0000:00:14.0-6/input1". The part before the slash must stay the same for all three
// devices.
std::unique_ptr<UhidDevice> make(const std::string& port, int interfaceNumber,
                                 std::vector<uint8_t> descriptor, std::string* error) {
    UhidDescription d{"Velkaro test wired mouse",
                      port + "/input" + std::to_string(interfaceNumber),
                      "",
                      0x0003,
                      kWiredVendorId,
                      kWiredProductId,
                      std::move(descriptor)};
    return UhidDevice::create(d, error);
}

} // namespace

std::vector<uint8_t> wiredPointerDescriptor() {
    // The pointer's own collection holds vendor fields here: the library must go by the top-level
    // collection's page, not by a page used inside it.
    Builder b;
    b.beginApplication(kWiredPointerUsagePage, kWiredPointerUsage);
    b.usagePage(0xFF00);
    b.fields(kInput, -1, 4, 0x0001);
    b.end();
    return b.bytes;
}

std::vector<uint8_t> wiredReportDescriptor() {
    const WiredInterface& i = wiredInterface(WiredRole::Report);
    Builder b;
    b.beginApplication(i.usagePage, i.usage);
    // Input and output sit in the same collection and are told apart by report ID, so the two IDs
    // must differ.
    b.fields(kInput, kWiredStatusReportId, kReportBytes, i.usage);
    b.fields(kOutput, kWiredFrameReportId, kReportBytes, i.usage);
    b.end();
    return b.bytes;
}

std::vector<uint8_t> wiredFeatureDescriptor() {
    const WiredInterface& i = wiredInterface(WiredRole::Feature);
    Builder b;
    b.beginApplication(i.usagePage, i.usage);
    b.fields(kFeature, kWiredFeatureReportId, kReportBytes, i.usage);
    b.end();
    return b.bytes;
}

std::unique_ptr<UhidWiredMouse> UhidWiredMouse::create(const std::string& port, std::string* error) {
    // The constructor is private, so std::make_unique cannot reach it. On an early return this
    // pointer destroys the devices already made, so a caller gets a full mouse or null.
    std::unique_ptr<UhidWiredMouse> mouse(new UhidWiredMouse());
    mouse->pointer_ = make(port, kWiredPointerInterfaceNumber, wiredPointerDescriptor(), error);
    if (!mouse->pointer_) return nullptr;
    mouse->feature_ =
        make(port, wiredInterface(WiredRole::Feature).interfaceNumber, wiredFeatureDescriptor(), error);
    if (!mouse->feature_) return nullptr;
    mouse->report_ =
        make(port, wiredInterface(WiredRole::Report).interfaceNumber, wiredReportDescriptor(), error);
    if (!mouse->report_) return nullptr;
    return mouse;
}

} // namespace velkaro::vm
