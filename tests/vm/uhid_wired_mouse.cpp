// SPDX-License-Identifier: GPL-3.0-or-later
#include "uhid_wired_mouse.h"

#include "libs/hiddriver/wired_interfaces.h"

namespace velkaro::vm {

namespace {

using namespace velkaro::hiddriver;

constexpr uint8_t kApplication = 0x01;
constexpr uint8_t kInput = 0x81;
constexpr uint8_t kOutput = 0x91;
constexpr uint8_t kFeature = 0xB1;
constexpr uint8_t kReportBytes = uint8_t(kWiredReportSize - 1);

struct Builder {
    std::vector<uint8_t> bytes;
    void item(std::initializer_list<uint8_t> b) { bytes.insert(bytes.end(), b); }
    void usagePage(uint16_t page) {
        if (page > 0xFF)
            item({0x06, uint8_t(page & 0xFF), uint8_t(page >> 8)});
        else
            item({0x05, uint8_t(page)});
    }
    void usage(uint16_t usage) { item({0x09, uint8_t(usage)}); }
    void beginApplication(uint16_t page, uint16_t usage) {
        usagePage(page);
        this->usage(usage);
        item({0xA1, kApplication});
    }
    void end() { item({0xC0}); }
    // 8-bit raw fields: the commands and reports are bytes.
    void fields(uint8_t mainItem, int reportId, uint8_t count, uint16_t fieldUsage) {
        if (reportId >= 0) item({0x85, uint8_t(reportId)});
        usage(fieldUsage);
        item({0x15, 0x00, 0x26, 0xFF, 0x00, 0x75, 0x08, 0x95, count, mainItem, 0x02});
    }
};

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
