// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Where the HID readers hand the status reports of a recognised mouse. Called on the reader thread
// of the family, so an implementation must be safe against the other readers and the worker.

#include "protocol/link_state.h"

#include <cstddef>
#include <cstdint>

namespace velkaro {

class StatusReportHandler {
  public:
    virtual ~StatusReportHandler() = default;
    // 2.4 GHz and 4K families: code = byte 1 + 256 * byte 2, value = byte 3 + 256 * byte 4.
    virtual void onStatusWords(LinkKind link, uint16_t code, uint16_t value) = 0;
    // 4K alternative family: the whole read buffer (100 bytes, zero after the report).
    virtual void onStatusBytes(LinkKind link, const uint8_t* report, size_t length) = 0;
};

} // namespace velkaro
