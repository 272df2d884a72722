#pragma once
// VELKARO_SIMULATE set and non-empty ("2g4", "4k", "4kalt", comma-separated): the simulated
// receivers, already plugged in; VELKARO_SIM_LOG and VELKARO_SIM_STATE name its log and state
// files. Otherwise the real hidapi.

#include "platform/clock.h"
#include "platform/hid_api.h"

#include <memory>

namespace velkaro {

std::unique_ptr<HidApi> makeHidApiFromEnvironment(Clock& clock);

} // namespace velkaro
