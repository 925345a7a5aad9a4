/*
 * Checks the permission report at three levels: the wording of single result codes, the JSON text
 * built from scripted probes, and the output of the real executable on Linux. The scripted probes
 * return fixed answers and log each call, so the text and the order of asking are checked
 * separately. The executable runs with a temporary HOME, which decides what it finds for full disk
 * access.
 */
#include "launch/rights.h"

#include <gtest/gtest.h>

#include <vector>

#include "support/process.h"

namespace quovan {
namespace {

// Codes without wording of their own keep their number in the text, up to both ends of int. The
// lowest is written as a subtraction because 2147483648 does not fit an int, so negating it would
// give a wider type.
TEST(AutomationStatus, NamesEachResultCode) {
    const std::pair<int, const char*> cases[] = {
        {0, "allowed"},
        {-1743, "denied"},
        {-1744, "not asked yet"},
        {-600, "not running, unknown"},
        {-1708, "unknown (-1708)"},
        {1, "unknown (1)"},
        {2147483647, "unknown (2147483647)"},
        {-2147483647 - 1, "unknown (-2147483648)"},
    };
    for (const auto& [code, text] : cases) EXPECT_EQ(automationStatus(code), text) << code;
}

// Logs every question before answering it. A bundle id not listed in automation gets -600, which
// is how Messages comes out as "not running, unknown" in the report.
class ScriptedProbes : public PermissionProbes {
  public:
    // The comma operator logs first, then yields the answer as the return value.
    bool fullDiskAccess() const override { return record("fullDiskAccess"), true; }
    bool accessibility() const override { return record("accessibility"), true; }
    bool screenRecording() const override { return record("screenRecording"), false; }
    int automation(std::string_view bundleId) const override {
        record(std::string(bundleId));
        if (bundleId == "com.google.Chrome") return 0;
        if (bundleId == "com.apple.systemevents") return -1744;
        if (bundleId == "net.whatsapp.WhatsApp") return -1743;
        return -600;
    }
    // Mutable because the probes are const in the interface, yet each one has to append here.
    mutable std::vector<std::string> calls;

  private:
    void record(std::string call) const { calls.push_back(std::move(call)); }
};

TEST(Rights, ReportsEveryProbeWithSortedKeysOneMemberPerLine) {
    ScriptedProbes probes;
    const std::string report = rights(probes);
    EXPECT_EQ(report,
              "{\n"
              "  \"accessibility\": true,\n"
              "  \"control\": {\n"
              "    \"Google Chrome\": \"allowed\",\n"
              "    \"Messages\": \"not running, unknown\",\n"
              "    \"System Events\": \"not asked yet\",\n"
              "    \"WhatsApp\": \"denied\"\n"
              "  },\n"
              "  \"fullDiskAccess\": true,\n"
              "  \"screenRecording\": false\n"
              "}");
    // Asking order differs from printing order: fullDiskAccess is asked first but printed after
    // the sorted "control" block. Comparing the whole list also shows that no probe is called
    // twice.
    EXPECT_EQ(probes.calls,
              (std::vector<std::string>{"fullDiskAccess", "accessibility", "screenRecording",
                                        "com.google.Chrome", "com.apple.systemevents",
                                        "net.whatsapp.WhatsApp", "com.apple.MobileSMS"}));
}

TEST(Rights, PrintsTheLinuxStandInsThroughTheExecutable) {
    test::TempDir home;
    // Unlike the string rights() returns, this text ends in a newline. Only the fullDiskAccess
    // value varies between the two runs.
    const auto expected = [](const char* fda) {
        return std::string(
                   "{\n"
                   "  \"accessibility\": false,\n"
                   "  \"control\": {\n"
                   "    \"Google Chrome\": \"not running, unknown\",\n"
                   "    \"Messages\": \"not running, unknown\",\n"
                   "    \"System Events\": \"not running, unknown\",\n"
                   "    \"WhatsApp\": \"not running, unknown\"\n"
                   "  },\n"
                   "  \"fullDiskAccess\": ") +
               fda +
               ",\n"
               "  \"screenRecording\": false\n"
               "}\n";
    };
    const test::RunOptions options{.env = {{"HOME", home.path().string()}}};
    auto without = test::run(QUOVAN_EXE, {"--rights"}, options);
    EXPECT_EQ(without.out, expected("false"));
    EXPECT_EQ(without.err, "");
    EXPECT_EQ(without.status, 0);

    // An empty file at this place under HOME is enough to turn the answer to true, so its content
    // does not matter.
    test::writeFile(home.path() / "Library/Application Support/com.apple.TCC/TCC.db", "");
    // Further words after --rights must change neither the report nor the status.
    auto with = test::run(QUOVAN_EXE, {"--rights", "extra", "-psn_0_1"}, options);
    EXPECT_EQ(with.out, expected("true"));
    EXPECT_EQ(with.status, 0);
}

}  // namespace
}  // namespace quovan
