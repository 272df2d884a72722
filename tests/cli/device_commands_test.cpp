// SPDX-License-Identifier: GPL-3.0-or-later
// status and apply against the simulated mouse, through the real executable.

#include "cli_harness.h"

#include "texts/utf16.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

namespace velkaro::testing {
namespace {

using ::testing::HasSubstr;

std::string readText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The value of a "name": value member of the mouse's state file, without blanks.
std::string stateValue(const std::string& json, const std::string& name) {
    size_t at = json.find("\"" + name + "\"");
    if (at == std::string::npos) return {};
    at = json.find(':', at);
    if (at == std::string::npos) return {};
    std::string value;
    int depth = 0;
    for (size_t i = at + 1; i < json.size(); ++i) {
        const char c = json[i];
        if (c == ' ' || c == '\n') continue;
        if (depth == 0 && (c == ',' || c == '}')) break;
        if (c == '[') ++depth;
        if (c == ']') --depth;
        value += c;
    }
    return value;
}

class DeviceCommands : public ::testing::Test {
  protected:
    void SetUp() override {
        ProfileRecord tuned = namedProfile(u"Tuned");
        tuned.dpiValue[0] = 20;
        tuned.dpiStage = 0;
        tuned.keyDebounce = 6;
        tuned.lightingMode = 1;
        tuned.lightBrightness = 3;
        tuned.lightColor = {10, 20, 30, 0};
        tuned.pollingRate = 5;
        tuned.wakeup = 0;
        tuned.buttons[4].function = 16;
        tuned.buttons[4].shortcutModifiers = 0x01;
        tuned.buttons[4].shortcutKey = 0x06;
        ButtonAssignment& macro = tuned.buttons[5];
        macro.function = 17;
        copyToField(macro.macroName, u"Two");
        macro.macroLoopCount = 3;
        macro.macroEventCount = 2;
        macro.macroEvents[0] = {0x04, 1, 10};
        macro.macroEvents[1] = {0x04, 2, 20};
        tuned.pollingRate = 5;
        profiles = {namedProfile(u"First"), tuned};
        fixture.writeSettings(0, profiles);
        fixture.setEnv("VELKARO_SIM_STATE", fixture.path("state.json"));
        fixture.setEnv("VELKARO_SIM_LOG", fixture.path("sim.log"));
        fixture.setEnv("VELKARO_SIM_FAST", "1");
    }

    CliFixture fixture;
    std::vector<ProfileRecord> profiles;
};

TEST_F(DeviceCommands, ApplyLeavesTheSimulatedMouseWithTheProfile) {
    fixture.setEnv("VELKARO_SIMULATE", "4k");
    const RunResult r = fixture.run({"apply", "tuned"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_THAT(r.out, HasSubstr("over the 4K receiver"));
    EXPECT_THAT(r.out, HasSubstr("[1/7] full apply start (0x0c)\n"));
    EXPECT_THAT(r.out, HasSubstr("[7/7] macro of button 6 (0x09)\n"));

    const std::string state = readText(fixture.path("state.json"));
    ASSERT_FALSE(state.empty());
    EXPECT_EQ(stateValue(state, "dpiValue"), "[20,16,32,64,128,520,1,1]");
    EXPECT_EQ(stateValue(state, "dpiStage"), "0");
    EXPECT_EQ(stateValue(state, "keyDebounce"), "6");
    EXPECT_EQ(stateValue(state, "lightingMode"), "1");
    EXPECT_EQ(stateValue(state, "lightBrightness"), "3");
    EXPECT_EQ(stateValue(state, "lightColor"), "[10,20,30]");
    EXPECT_EQ(stateValue(state, "pollingCode"), "1"); // index 5
    EXPECT_EQ(stateValue(state, "wakeup"), "0");
    EXPECT_THAT(stateValue(state, "buttons"), HasSubstr("[13,0,0],[17,1,6],[18,0,6],"));

    // Six single reports and the macro's two chunks, written exactly as frames predicts them.
    const std::string log = readText(fixture.path("sim.log"));
    EXPECT_EQ(lines(log).size(), 8u);
    EXPECT_EQ(log, fixture.run({"frames", "--profile", "Tuned"}).out);

    int32_t current = -1;
    const std::vector<ProfileRecord> stored = fixture.readProfiles(&current);
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(current, 1) << "the applied profile becomes the current one";
    EXPECT_EQ(stored[1].pollingRate, 5);
}

// The cable and Bluetooth LE are links of the tool too, as they are of the utility: status finds the
// mouse there, and apply writes on them exactly what frames predicts.
TEST_F(DeviceCommands, StatusAndApplyReachTheCableAndBluetoothLE) {
    struct Case {
        const char* simulate;
        const char* statusLine;
        const char* via;
    };
    for (const Case& c : {Case{"wired", "USB cable: online, ", "over the USB cable"},
                          Case{"ble", "Bluetooth LE: online, battery ", "over the Bluetooth LE"}}) {
        SCOPED_TRACE(c.simulate);
        fixture.setEnv("VELKARO_SIMULATE", c.simulate);
        std::remove(fixture.path("sim.log").c_str());
        const RunResult status = fixture.run({"status"});
        ASSERT_EQ(status.exitCode, 0) << status.err;
        EXPECT_THAT(status.out, HasSubstr(c.statusLine));
        EXPECT_THAT(status.out, HasSubstr("4K receiver: not found\n"));

        const RunResult apply = fixture.run({"apply", "Tuned"});
        ASSERT_EQ(apply.exitCode, 0) << apply.err;
        EXPECT_THAT(apply.out, HasSubstr(c.via));
        EXPECT_THAT(apply.out, HasSubstr(" commands sent, settings saved\n"));
        const std::string log = readText(fixture.path("sim.log"));
        EXPECT_EQ(log, fixture.run({"frames", "--link", c.simulate, "--profile", "Tuned"}).out);
        int32_t current = -1;
        (void)fixture.readProfiles(&current);
        EXPECT_EQ(current, 1);
    }
}

TEST(DeviceCommandsWithoutMouse, StatusJsonIsAnObjectAlsoWithoutAMouse) {
    CliFixture fixture;
    fixture.setEnv("VELKARO_SIMULATE", "none");
    const RunResult r = fixture.run({"status", "--json"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_THAT(r.out, HasSubstr("{\"simulated\":true,\"online\":false,\"links\":[{\"link\":\"wired\""));
    EXPECT_TRUE(r.out.ends_with("}]}\n")) << r.out;
    EXPECT_EQ(r.err, "velkaro-cli: no mouse found on any link\n");
}

TEST_F(DeviceCommands, ApplyOver2G4LowersThePollingRateAsThePageDoes) {
    fixture.setEnv("VELKARO_SIMULATE", "2g4");
    const RunResult r = fixture.run({"apply", "Tuned"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_THAT(r.out, HasSubstr("polling rate lowered"));
    const std::string state = readText(fixture.path("state.json"));
    EXPECT_EQ(stateValue(state, "pollingCode"), "4"); // index 3
    EXPECT_EQ(stateValue(state, "keyDebounce"), "6");
    EXPECT_EQ(fixture.readProfiles()[1].pollingRate, 3);

    // Retries may repeat reports; every predicted report arrives, in order, and nothing else does.
    const std::vector<std::string> predicted = lines(fixture.run({"frames", "--link", "2g4"}).out);
    const std::vector<std::string> received = lines(readText(fixture.path("sim.log")));
    size_t next = 0;
    for (const std::string& report : received) {
        if (next < predicted.size() && report == predicted[next]) ++next;
        EXPECT_NE(std::find(predicted.begin(), predicted.end(), report), predicted.end())
            << "unexpected report " << report;
    }
    EXPECT_EQ(next, predicted.size());
}

TEST_F(DeviceCommands, StatusShowsTheLinksAndBattery) {
    fixture.setEnv("VELKARO_SIMULATE", "4k");
    const std::vector<uint8_t> before = readBytes(fixture.dataDir() + "ms_2/pro.data");
    const RunResult r = fixture.run({"status"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_THAT(r.out, HasSubstr("4K receiver: online, battery "));
    EXPECT_THAT(r.out, HasSubstr("2.4 GHz receiver: not found\n"));

    const RunResult json = fixture.run({"status", "--json"});
    ASSERT_EQ(json.exitCode, 0) << json.err;
    EXPECT_THAT(json.out, HasSubstr("{\"link\":\"4k\",\"receiver\":true,\"online\":true,\"battery\":{"));
    EXPECT_EQ(readBytes(fixture.dataDir() + "ms_2/pro.data"), before) << "status writes nothing";
}

TEST(DeviceCommandsWithoutMouse, FailWithOneLineAndWriteNothing) {
    CliFixture fixture;
    fixture.setEnv("VELKARO_SIMULATE", "none"); // the simulation with no receiver plugged in
    for (const std::vector<std::string>& args : {std::vector<std::string>{"status"}, {"apply"}}) {
        const RunResult r = fixture.run(args);
        EXPECT_EQ(r.exitCode, 1) << args[0];
        EXPECT_EQ(r.err, "velkaro-cli: no mouse found on any link\n");
    }
    EXPECT_FALSE(fileExists(fixture.dataDir()));

    fixture.writeSettings(0, {namedProfile(u"Only")});
    const RunResult unknown = fixture.run({"apply", "Nobody"});
    EXPECT_EQ(unknown.exitCode, 1);
    EXPECT_THAT(unknown.err, HasSubstr("no profile named \"Nobody\""));
}

} // namespace
} // namespace velkaro::testing
