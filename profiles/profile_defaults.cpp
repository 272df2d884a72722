// SPDX-License-Identifier: GPL-3.0-or-later
#include "profiles/profile_defaults.h"

#include <cstring>

namespace velkaro {

// Supplies the default values of a profile, drawn from the constant tables in the header. The full
// reset and the DPI reset share setDpiStages, so both restore the same stages. Both change a
// record in place and leave some fields alone, so a new record has to be zeroed before it is
// reset.
uint8_t defaultButtonFunction(int buttonIndex) {
    if (buttonIndex < 0 || buttonIndex >= kButtonCount) return 0;
    return kDefaultButtonFunctions[static_cast<size_t>(buttonIndex)];
}

namespace {

void setDpiStages(ProfileRecord& record) {
    for (size_t i = 0; i < kDpiStages; ++i) {
        record.dpiValue[i] = kDefaultDpiValues[i];
        // Both arrays start out equal; the first stage, 8, is shown as 400 DPI.
        record.dpiValueAlt[i] = kDefaultDpiValues[i];
        record.dpiStageEnabled[i] = kDefaultDpiStageEnabled[i];
    }
}

} // namespace

void resetProfileDefaults(ProfileRecord& record) {
    // Only the first code unit: what follows it in the spare texts is kept as read.
    record.reservedText1[0] = u'\0';
    record.reservedText2[0] = u'\0';

    record.reserved2200 = 420;
    record.reserved2204 = 3;
    record.reserved2208 = 0;
    record.reserved2212 = 6;
    record.sensorReserved2224 = 0;
    record.liftOffDistance = 0;
    record.sensorReserved2232 = 0;
    setDpiStages(record);
    record.lightBrightness = 8;
    record.lightSpeed = 6;
    record.sleepTimer = 10;
    record.lightOffTimer = 1;
    record.dpiStage = kDefaultDpiStage;
    record.pollingRate = 6;
    record.rippleControl = 0;
    record.angleSnap = 0;
    record.motionSync = 1;
    record.lightingMode = 5;
    record.lightReserved2384 = 3;
    record.reserved2388 = 1;
    // Stored in steps of 2 ms, so debounceText shows 8 MS.
    record.keyDebounce = 4;
    record.wakeup = 1;
    record.lightColor = kDefaultLightColour;
    for (size_t i = 0; i < kDpiStages; ++i) {
        record.dpiColor[i] = kDefaultDpiColours[i];
        record.reservedColor[i] = kDefaultReservedColours[i];
    }

    // Clears shortcuts and macro copies first; the loop below then fills in the fields whose
    // default is not zero.
    std::memset(record.buttons, 0, sizeof record.buttons);
    std::memset(record.reservedTail, 0, sizeof record.reservedTail);
    for (int i = 0; i < kButtonCount; ++i) {
        ButtonAssignment& button = record.buttons[i];
        button.buttonIndex = static_cast<uint8_t>(i);
        button.function = defaultButtonFunction(i);
        button.reservedByte2 = 0;
        button.reserved8 = kDefaultButtonReserved8;
        // Zero would be the position of the first macro in the list.
        button.macroIndex = -1;
        button.reserved1076 = -1;
    }
}

void resetDpiDefaults(ProfileRecord& record) {
    record.dpiStage = kDefaultDpiStage;
    setDpiStages(record);
    for (size_t i = 0; i < kDpiStages; ++i)
        record.dpiColor[i] = kDefaultDpiColours[i];
}

ProfileRecord newProfileRecord() {
    ProfileRecord record;
    // Needed before the reset, which does not touch the name and would leave it indeterminate in
    // this local record.
    std::memset(&record, 0, sizeof record);
    resetProfileDefaults(record);
    return record;
}

} // namespace velkaro
