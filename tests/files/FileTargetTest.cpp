// FileTarget on every system (also the Windows cross-build, under Wine);
// symbolic links, FIFOs and named descriptors are FileTargetPosixTest.cpp,
// what only Windows does FileTargetWindowsTest.cpp.
#include "files/FileTarget.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include "files/FileTargetTest.h"

namespace fs = std::filesystem;

namespace vormelin {
namespace {

TEST_F(FileTargetTest, OneFileUnderTwoNamesIsRefused)
{
    expectRefusals({
        {{"X.dat", "./X.dat"}, "cannot write ./X.dat: it is the same file as the output X.dat"},
        {{"X.dat", "sub/../X.dat"}, "cannot write sub/../X.dat: it is the same file as the output X.dat"},
        {{"hard.dat", "X.dat"}, "cannot write X.dat: it is the same file as the output hard.dat"},
        {{"X.dat", "X.dat"}, "cannot write X.dat: it is named twice as an output"},
        // Files that are not there yet are told apart by their paths.
        {{"new.dat", "./new.dat"}, "cannot write ./new.dat: it is the same file as the output new.dat"},
        {{"X.dat", "new.dat", "other.dat", "sub/X.dat"}, ""},
    });
    // An absolute path and a relative one.
    EXPECT_FALSE(checkRelative({"X.dat", fileDisplayName(folder_ / "X.dat")}));
}

TEST_F(FileTargetTest, AnOutputThatIsAnInputIsRefused)
{
    const auto refused = checkOutputsApart({named("points.txt")}, {named("new.dat"), named("points.txt")});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message(), "cannot write " + fileDisplayName(folder_ / "points.txt")
                                             + ": it is the input; write the output to another file");

    // Standard input redirected from the file that is also an output.
    const int saved = ::dup(0);
    const int file = ::open((folder_ / "points.txt").string().c_str(), O_RDONLY);
    ::dup2(file, 0);
    const auto fromStdin = checkOutputsApart({RunFile::standardStream()}, {named("points.txt")});
    ::dup2(saved, 0);
    ::close(file);
    ::close(saved);
    ASSERT_FALSE(fromStdin);
    EXPECT_EQ(fromStdin.error().reason, "it is the same file as standard input; write the output to another file");
}

}  // namespace
}  // namespace vormelin
