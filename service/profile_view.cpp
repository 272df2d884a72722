// SPDX-License-Identifier: GPL-3.0-or-later
#include "service/profile_view.h"

#include "service/plain_text.h"

#include "buttons/button_function_catalog.h"
#include "profiles/display_rules.h"
#include "texts/utf16.h"

#include <array>
#include <cstdio>

namespace velkaro::cli {

namespace {

// Renders a profile twice, as lines of text for a reader and as one JSON object, and keeps no
// state between calls. Both forms share the helpers for button labels, effect names, colours,
// polling rates and macro steps, so a change to one of these shows in both. On the text side names
// and language texts go through lineText, so a control character in a record cannot break a line.
// Stored numbers outside an option list are reported as such and not corrected. The key namer may
// be empty, and is tested before it is called.
constexpr std::array<const char*, 4> kModifierKeys = {"keyboard_ctrl_text", "keyboard_shift_text",
                                                      "keyboard_alt_text", "keyboard_win_text"};
// Runs parallel to kModifierKeys: position n in both arrays belongs to bit n of shortcutModifiers,
// so they must keep the same order. Modifiers 0x05 have bits 0 and 2 set and give ctrl and alt.
constexpr std::array<const char*, 4> kModifierNames = {"ctrl", "shift", "alt", "win"};
// The stored polling rate is the index into this table: 3 gives 1000, 6 gives 8000.
constexpr std::array<int, 7> kPollingHz = {125, 250, 500, 1000, 2000, 4000, 8000};

std::string utf8(std::u16string_view text) {
    return lineText(text);
}

std::string number(int64_t v) {
    return std::to_string(v);
}

// Counts bytes, not characters, so columns line up for plain digits: "7" at width 2 becomes " 7".
// A longer text is returned whole, never cut.
std::string padLeft(std::string text, size_t width) {
    if (text.size() < width) text.insert(0, width - text.size(), ' ');
    return text;
}

// Never empty: a key without a name, or a call without a namer, shows its code instead, such as
// 0x1f. Calling an empty std::function would throw, hence the test first.
std::string keyText(uint8_t key, const KeyNamer& keyName) {
    std::string name = keyName ? utf8(keyName(key)) : std::string();
    if (!name.empty()) return name;
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "0x%02x", key);
    return buffer;
}

// The option fields hold the index of one of two options, named as the page names them.
std::string optionText(int32_t index, const char* firstKey, const char* secondKey, const TextLookup& texts) {
    if (index == 0) return utf8(texts.text(firstKey));
    if (index == 1) return utf8(texts.text(secondKey));
    return "stored value " + number(index) + " (no option; sent as its low byte)";
}

std::string onOffText(int32_t index, const TextLookup& texts) {
    return optionText(index, "option_off_text", "option_on_text", texts);
}

std::string pollingText(int32_t rate, const TextLookup& texts) {
    // The Hz table decides which indices are valid. The text keys count from 1, so index 3 reads
    // polling_rate_4_text; the sum is made in 64 bits.
    if (pollingRateHz(rate) != 0)
        return utf8(texts.text("polling_rate_" + number(int64_t(rate) + 1) + "_text"));
    return "stored value " + number(rate) + " (no option; sent as 2000 Hz)";
}

bool isMacro(const ButtonAssignment& b) {
    return b.function == kFunctionMacro;
}
bool isShortcut(const ButtonAssignment& b) {
    return b.function == kFunctionShortcut;
}

} // namespace

// Shortcut and macro are decided before the catalog is asked. Modifiers 0x03 give the ctrl text,
// "+", the shift text, "+" and then the key name; bits above the fourth are ignored. An empty
// result means that the catalog has no label for the function, which profileText relies on to
// print the number itself. The text is not cleaned here; profileText does that when it converts
// it.
std::u16string buttonLabel(const ButtonAssignment& button, const TextLookup& texts, const KeyNamer& keyName) {
    if (isShortcut(button)) {
        std::u16string label;
        for (size_t bit = 0; bit < kModifierKeys.size(); ++bit) {
            if ((button.shortcutModifiers >> bit) & 1) {
                label += texts.text(kModifierKeys[bit]);
                label += u'+';
            }
        }
        if (keyName) label += keyName(button.shortcutKey);
        return label;
    }
    if (isMacro(button)) return texts.text("assign_macro_text") + std::u16string(fieldText(button.macroName));
    const std::string_view key = labelKeyForFunction(button.function);
    return key.empty() ? std::u16string() : texts.text(key);
}

// Effects are stored from 0 and their text keys count from 1: mode 0 reads light_mode_1_text and
// mode 11 light_mode_12_text, while 12 gives "effect 12 (not in the list)".
std::string lightingEffectText(int32_t lightingMode, const TextLookup& texts) {
    if (lightingMode >= 0 && lightingMode < kLightingEffects)
        return lineText(texts.text("light_mode_" + std::to_string(lightingMode + 1) + "_text"));
    return "effect " + std::to_string(lightingMode) + " (not in the list)";
}

int pollingRateHz(int32_t pollingRate) {
    // The sign is tested before the cast, because -1 as a size_t would be a huge index.
    return pollingRate >= 0 && size_t(pollingRate) < kPollingHz.size() ? kPollingHz[size_t(pollingRate)] : 0;
}

std::string colourHex(Colour colour) {
    // Seven characters and the terminator fill this exactly, with two hex digits for each channel.
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "#%02x%02x%02x", colour.r, colour.g, colour.b);
    return buffer;
}

// Reads events[0] to events[count - 1] without a bound of its own, so the caller must pass a count
// that fits the array; profileText passes storedStepCount. Action 1 is a press and any other value
// is shown as a release. A count of 0 gives an empty string.
std::string macroStepsText(const MacroEvent* events, int count, const KeyNamer& keyName) {
    std::string out;
    for (int i = 0; i < count; ++i) {
        if (i != 0) out += ", ";
        out += keyText(events[i].key, keyName);
        out += events[i].action == 1 ? " down " : " up ";
        out += number(events[i].delay) + " ms";
    }
    return out;
}

// Writes a whole array, so the writer must be waiting for a value, as after key("steps"). A key
// without a name gets an empty keyName here, not the hex form of the text, since "key" already
// carries the code.
void macroStepsJson(JsonWriter& json, const MacroEvent* events, int count, const KeyNamer& keyName) {
    json.beginArray();
    for (int i = 0; i < count; ++i) {
        json.beginObject()
            .member("key", int(events[i].key))
            .member("keyName", keyName ? utf8(keyName(events[i].key)) : std::string())
            .member("action", events[i].action == 1 ? "down" : "up")
            .member("delay", int(events[i].delay))
            .endObject();
    }
    json.endArray();
}

std::string profileText(const ProfileRecord& p, bool isCurrent, const TextLookup& texts,
                        const KeyNamer& keyName) {
    std::string out;
    out += "Profile: " + utf8(fieldText(p.name)) + (isCurrent ? "  (current)" : "") + "\n";

    // Stages are stored from 0 and shown from 1. Widening before the addition keeps the largest
    // int32_t from overflowing.
    out += "DPI stages (current stage " + number(int64_t(p.dpiStage) + 1) + "):\n";
    for (int i = 0; i < kDpiStages; ++i) {
        out += "  " + number(i + 1) + "  " + padLeft(utf8(dpiText(p.dpiValue[i])), 5) + " DPI  " +
               colourHex(p.dpiColor[i]) + "  " + (p.dpiStageEnabled[i] == 1 ? "enabled" : "disabled");
        // "enabled" is one letter shorter than "disabled", so three spaces against two put the
        // arrow in the same column. A current stage outside the list marks no row.
        if (i == p.dpiStage) out += std::string(p.dpiStageEnabled[i] == 1 ? 3 : 2, ' ') + "<- current";
        out += "\n";
    }

    out += "Lighting: " + lightingEffectText(p.lightingMode, texts) + ", brightness " +
           number(p.lightBrightness) + ", speed " + number(p.lightSpeed) + ", colour " +
           colourHex(p.lightColor) + "\n";
    out += "Sleep timer: " + utf8(sleepTimerText(p.sleepTimer, texts)) + "\n";
    out += "Light-off timer: " + utf8(lightOffTimerText(p.lightOffTimer, texts)) + "\n";
    out += "Key debounce: " + utf8(debounceText(p.keyDebounce)) + "\n";
    out += "Polling rate: " + pollingText(p.pollingRate, texts) + "\n";
    out += "Lift-off distance: " +
           optionText(p.liftOffDistance, "lift_off_low_text", "lift_off_high_text", texts) + "\n";
    out += "Ripple control: " + onOffText(p.rippleControl, texts) + "\n";
    out += "Angle snap: " + onOffText(p.angleSnap, texts) + "\n";
    out += "Motion sync: " + onOffText(p.motionSync, texts) + "\n";
    out += "Wake-up: " + onOffText(p.wakeup, texts) + "\n";

    out += "Buttons:\n";
    for (int i = 0; i < kButtonCount; ++i) {
        const ButtonAssignment& b = p.buttons[i];
        out += "  " + padLeft(number(i + 1), 2) + "  " + utf8(buttonLabel(b, texts, keyName));
        if (isShortcut(b)) {
            std::string mods;
            for (size_t bit = 0; bit < kModifierNames.size(); ++bit) {
                // The "+" goes only between names here; the one before the key is added below if
                // there is a modifier at all. Bits 0 and 2 give "ctrl+alt" and then "+" with the
                // key.
                if ((b.shortcutModifiers >> bit) & 1)
                    mods += std::string(mods.empty() ? "" : "+") + kModifierNames[bit];
            }
            out += "  [shortcut: " + (mods.empty() ? std::string() : mods + "+") +
                   keyText(b.shortcutKey, keyName) + "]";
        } else if (isMacro(b)) {
            const int steps = storedStepCount(b);
            out += "  [macro \"" + utf8(fieldText(b.macroName)) + "\", " + number(steps) +
                   (steps == 1 ? " step" : " steps") + ", repeat option " +
                   number(int64_t(b.macroRepeatMode) + 1) + ", loop count " + number(b.macroLoopCount) + "]";
            if (steps > 0) out += "\n      " + macroStepsText(b.macroEvents, steps, keyName);
        } else if (labelKeyForFunction(b.function).empty()) {
            // The label printed above was empty in this case, so the number is all that names the
            // function.
            out += "(function " + number(b.function) + ")";
        }
        out += "\n";
    }
    return out;
}

// Writes one complete object and leaves the writer after it. Derived values stand beside the
// stored ones, so a client can show the text and still see what the record holds.
void profileJson(JsonWriter& json, const ProfileRecord& p, bool isCurrent, const TextLookup& texts,
                 const KeyNamer& keyName) {
    json.beginObject();
    json.member("name", fieldText(p.name)).member("current", isCurrent);

    // The current stage counts from 1, like the "stage" members below, so the two can be compared
    // directly.
    json.key("dpi").beginObject().member("currentStage", int64_t(p.dpiStage) + 1).key("stages").beginArray();
    for (int i = 0; i < kDpiStages; ++i) {
        json.beginObject()
            .member("stage", i + 1)
            .member("dpi", int64_t(p.dpiValue[i]) * kDpiStep)
            .member("value", p.dpiValue[i])
            .member("colour", colourHex(p.dpiColor[i]))
            .member("enabled", p.dpiStageEnabled[i] == 1)
            .endObject();
    }
    json.endArray().endObject();

    json.key("lighting")
        .beginObject()
        .member("effect", p.lightingMode)
        .member("effectText", lightingEffectText(p.lightingMode, texts))
        .member("brightness", p.lightBrightness)
        .member("speed", p.lightSpeed)
        .member("colour", colourHex(p.lightColor))
        .endObject();
    json.key("sleepTimer")
        .beginObject()
        .member("value", p.sleepTimer)
        .member("text", sleepTimerText(p.sleepTimer, texts))
        .endObject();
    json.key("lightOffTimer")
        .beginObject()
        .member("value", p.lightOffTimer)
        .member("text", lightOffTimerText(p.lightOffTimer, texts))
        .endObject();
    // One stored unit is 2 ms: a value of 4 is written as 8 ms.
    json.key("keyDebounce")
        .beginObject()
        .member("value", p.keyDebounce)
        .member("ms", int64_t(p.keyDebounce) * 2)
        .endObject();
    json.key("pollingRate").beginObject().member("index", p.pollingRate);
    // An index outside the table gives a null hz, so the member is present either way and 0 is
    // never taken for a rate.
    if (const int hz = pollingRateHz(p.pollingRate); hz != 0)
        json.member("hz", hz);
    else
        json.key("hz").null();
    json.endObject();
    json.member("liftOffDistance", p.liftOffDistance)
        .member("rippleControl", p.rippleControl)
        .member("angleSnap", p.angleSnap)
        .member("motionSync", p.motionSync)
        .member("wakeup", p.wakeup);

    json.key("buttons").beginArray();
    for (int i = 0; i < kButtonCount; ++i) {
        const ButtonAssignment& b = p.buttons[i];
        json.beginObject()
            .member("button", i + 1)
            .member("function", int(b.function))
            .member("label", buttonLabel(b, texts, keyName));
        // A button gets a "shortcut" object, a "macro" object or neither, depending on its
        // function; clients must expect both to be absent.
        if (isShortcut(b)) {
            json.key("shortcut").beginObject().key("modifiers").beginArray();
            for (size_t bit = 0; bit < kModifierNames.size(); ++bit) {
                if ((b.shortcutModifiers >> bit) & 1) json.value(kModifierNames[bit]);
            }
            json.endArray()
                .member("key", int(b.shortcutKey))
                .member("keyName", keyName ? utf16ToUtf8(keyName(b.shortcutKey)) : std::string())
                .endObject();
        } else if (isMacro(b)) {
            json.key("macro")
                .beginObject()
                .member("name", fieldText(b.macroName))
                .member("repeatMode", b.macroRepeatMode)
                .member("loopCount", b.macroLoopCount)
                .key("steps");
            // Supplies the value for the "steps" key just written; no other call may come between
            // the two.
            macroStepsJson(json, b.macroEvents, storedStepCount(b), keyName);
            json.endObject();
        }
        json.endObject();
    }
    json.endArray();
    json.endObject();
}

} // namespace velkaro::cli
