// The real executable, run with a throw-away home folder.

#include <gtest/gtest.h>

#include "support/process.h"

namespace quovan {
namespace {

using test::run;
using test::TempDir;

class Dispatch : public ::testing::Test {
  protected:
    test::Outcome exe(const std::vector<std::string>& args) {
        return run(QUOVAN_EXE, args, {.env = {{"HOME", home.path().string()}}});
    }
    void grantFullDiskAccess() {
        test::writeFile(home.path() / "Library/Application Support/com.apple.TCC/TCC.db", "");
    }
    TempDir home;
};

TEST_F(Dispatch, CheckAnswersFromThePrivacyDatabase) {
    auto no = exe({"check"});
    EXPECT_EQ(no.out, "full-disk-access: no\n");
    EXPECT_EQ(no.err, "");
    EXPECT_EQ(no.status, 0);
    grantFullDiskAccess();
    auto yes = exe({"check", "extra", "words"});
    EXPECT_EQ(yes.out, "full-disk-access: yes\n");
    EXPECT_EQ(yes.status, 0);
}

}  // namespace
}  // namespace quovan
