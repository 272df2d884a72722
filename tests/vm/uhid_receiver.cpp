// SPDX-License-Identifier: GPL-3.0-or-later
#include "uhid_receiver.h"

#include "report_descriptor_builder.h"

namespace velkaro::vm {

namespace {

// Report descriptors.
//
// hidapi 0.13's hidraw backend reads each node's report_descriptor from sysfs and lists one entry
// per top-level collection, with the Usage Page (global) and Usage (local) in force at that
// Collection item; a Usage Page of 0x000B and a Usage of 0 are values like any other. So each
// top-level Application collection below is exactly one (usage page, usage) entry of its node,
// and the pairs are those the families look for:
//
//   layout          configuration interface (input0)      status interface (input1)
//   2.4 GHz 0xFA60  0x000B/0x0000: feature 0x04..0x0C     0x000A/0x0000: input 0x03
//   4K      0xFA65  0xFF00/0x0001: output 0x04            0xFF02/0x0003: input 0x06, then
//                                                         0x000A/0x0000: input 0x03
//   4K alt  0xFA65  0xFF01/0x0002: output 0x04            0xFF00/0x0001: input 0x03
//
// The 4K status interface carries a second collection first, so that its node is listed twice and
// the status pair is not the node's first entry. The kernel drops input reports whose id the
// descriptor does not declare, so the status collections declare 0x03; it pads shorter reports.

using Builder = ReportDescriptorBuilder;

constexpr uint8_t kStatusId = 0x03;
constexpr uint8_t kFrameId = 0x04;

const ReceiverShape kShape2G4{kProduct2G4, {{0x000B, 0x0000}}, {{0x000A, 0x0000}}};
const ReceiverShape kShape4K{kProduct4K, {{0xFF00, 0x0001}}, {{0xFF02, 0x0003}, {0x000A, 0x0000}}};
const ReceiverShape kShape4KAlt{kProduct4K, {{0xFF01, 0x0002}}, {{0xFF00, 0x0001}}};

} // namespace

const ReceiverShape& receiverShape(FamilyId layout) {
    switch (layout) {
    case FamilyId::Wireless2G4:
        return kShape2G4;
    case FamilyId::Wireless4K:
        return kShape4K;
    case FamilyId::Wireless4KAlt:
        return kShape4KAlt;
    }
    return kShape2G4;
}

std::vector<uint8_t> configDescriptor(FamilyId layout) {
    Builder b;
    const auto& shape = receiverShape(layout);
    b.beginApplication(shape.configCollections[0].usagePage, shape.configCollections[0].usage);
    if (layout == FamilyId::Wireless2G4) {
        // Over 2.4 GHz each command is a feature report whose id is the command code (0x04 to
        // 0x0C; the macro block goes as three reports of 0x09): 63 bytes after the id hold the
        // longest command (59 bytes) and the 64-byte block reports.
        for (uint8_t id = 0x04; id <= 0x0C; ++id)
            b.fields(kFeature, id, 63, 0x0000);
    } else {
        b.fields(kOutput, kFrameId, uint8_t(kOutputReportSize - 1), shape.configCollections[0].usage);
    }
    b.end();
    return b.bytes;
}

std::vector<uint8_t> statusDescriptor(FamilyId layout) {
    Builder b;
    const auto& shape = receiverShape(layout);
    for (const auto& pair : shape.statusCollections) {
        b.beginApplication(pair.usagePage, pair.usage);
        bool isStatus = &pair == &shape.statusCollections.back();
        b.fields(kInput, isStatus ? kStatusId : 0x06, uint8_t(kStatusReportSize - 1), pair.usage);
        b.end();
    }
    return b.bytes;
}

std::vector<uint8_t> statusReport(uint8_t subType, uint16_t value) {
    std::vector<uint8_t> r(kStatusReportSize, 0);
    r[0] = kStatusId;
    r[1] = 0x91;
    r[2] = subType;
    r[3] = uint8_t(value & 0xFF);
    r[4] = uint8_t(value >> 8);
    return r;
}

std::unique_ptr<UhidReceiver> UhidReceiver::create(FamilyId layout, const std::string& port,
                                                   std::string* error) {
    std::unique_ptr<UhidReceiver> receiver(new UhidReceiver(layout, port));
    const char* label = layout == FamilyId::Wireless2G4 ? "2.4G Receiver" : "4K Receiver";
    UhidDescription status{std::string("Velkaro test ") + label,
                           port + "/input1",
                           "",
                           0x0003,
                           kVendorId,
                           receiver->productId(),
                           statusDescriptor(layout)};
    UhidDescription config = status;
    config.phys = port + "/input0";
    config.descriptor = configDescriptor(layout);

    // The status interface first: the configuration handler sends acknowledgements on it.
    receiver->status_ = UhidDevice::create(status, error);
    if (!receiver->status_) return nullptr;
    receiver->config_ = UhidDevice::create(config, error);
    if (!receiver->config_) return nullptr;
    receiver->config_->setReportHandler(
        [r = receiver.get()](const UhidReport& report) { r->onConfigReport(report); });
    return receiver;
}

UhidReceiver::~UhidReceiver() {
    // The configuration interface's event thread sends on the status interface: end it first.
    config_.reset();
    status_.reset();
}

void UhidReceiver::onConfigReport(const UhidReport& report) {
    if (report.kind == UhidReport::Kind::Output) {
        if (mouse_.receiveFramedReport(report.bytes.data(), report.bytes.size())) ++accepted_;
        return;
    }
    if (mouse_.receiveFeatureReport(report.bytes.data(), report.bytes.size())) {
        ++accepted_;
        if (layout_ == FamilyId::Wireless2G4 && acknowledge_) status_->sendInput(statusReport(0x50, 0x0000));
    }
}

} // namespace velkaro::vm
