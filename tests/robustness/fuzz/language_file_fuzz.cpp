// SPDX-License-Identifier: GPL-3.0-or-later
// The language file lan.xml. A file that does not parse leaves the texts held before; one that
// does gives every key some text, valid UTF-16 that survives the trip to UTF-8 and back.

#include "fuzz_support.h"

#include "texts/language_file.h"
#include "texts/utf16.h"

#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace velkaro;
    using fuzz::check;
    LanguageFile file;
    check(file.loadFromString("<texts><text key=\"a\">b</text></texts>"), "the base file loads");
    const std::string_view xml(reinterpret_cast<const char*>(data), size);
    if (!file.loadFromString(xml)) {
        check(file.size() == 1 && file.text("a") == u"b", "a refused file changes nothing");
        return 0;
    }
    for (const char* key :
         {"a", "mouse_name_text", "charging_text", "low_battery_text", "key_Print Scr", "", "text", "key"}) {
        const std::u16string text = file.text(key);
        check(utf8ToUtf16(utf16ToUtf8(text)) == text, "a text round-trips");
        if (!file.contains(key)) check(text == utf8ToUtf16(key), "a missing key shows itself");
    }
    return 0;
}
