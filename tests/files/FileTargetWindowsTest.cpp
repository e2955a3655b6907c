// FileTarget on Windows only: names that differ in case, devices and named
// pipes.
#include "files/FileTarget.h"

#include <gtest/gtest.h>

#include "files/FileTargetTest.h"

namespace vormelin {
namespace {

TEST_F(FileTargetTest, NamesInAnotherCaseAreOneFile)
{
    expectRefusals({
        {{"X.dat", "x.DAT"}, "cannot write x.DAT: it is the same file as the output X.dat"},
        {{"new.dat", "SUB/../NEW.dat"}, "cannot write SUB/../NEW.dat: it is the same file as the output new.dat"},
    });
}

// A device is a stream and may be shared; a named pipe is one without being
// opened, which would take up its server's waiting instance.
TEST_F(FileTargetTest, DevicesAndNamedPipesAreStreams)
{
    for (const char* name : {"NUL", "\\\\.\\pipe\\vormelin-nobody-listens"}) {
        const auto target = resolveFileTarget(name);
        ASSERT_TRUE(target) << name;
        EXPECT_EQ(target->kind, FileTarget::Kind::stream) << name;
        EXPECT_FALSE(target->identity) << name;
    }
    EXPECT_TRUE(checkRelative({"NUL", "NUL"}));
}

}  // namespace
}  // namespace vormelin
