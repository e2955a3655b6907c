// vormelin-cli sample --dem as a user runs it: real processes, real files.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/RunProgram.h"
#include "support/ScratchFolder.h"

namespace {

using vormelin::testing::ProgramRun;
using vormelin::testing::ScratchFolder;
using Args = std::vector<std::string>;

const std::string kSampleDem = VORMELIN_SAMPLE_DEM;

ProgramRun sample(const Args& arguments)
{
    Args args{"sample"};
    args.insert(args.end(), arguments.begin(), arguments.end());
    return vormelin::testing::runProgram(VORMELIN_CLI, args);
}

Args demArguments(const std::string& centre, const std::string& density)
{
    return {"--dem", kSampleDem, "--center", centre, "--width", "20000", "--density", density};
}

Args operator+(Args left, const Args& right)
{
    left.insert(left.end(), right.begin(), right.end());
    return left;
}

std::size_t count(const std::string& text, const std::string& part)
{
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++n;
    return n;
}

TEST(SampleCli, WritesTheGridToAFileOrStandardOutput)
{
    ScratchFolder folder("sample-cli");
    const std::string path = (folder / "grid.txt").string();
    const ProgramRun toFile = sample(demArguments("49.6,6.1", "41×31") + Args{"-o", path});
    ASSERT_EQ(toFile.status, 0) << toFile.err;
    EXPECT_EQ(toFile.out, "");
    EXPECT_EQ(toFile.err, "");  // no progress bar off a terminal
    const std::string written = ScratchFolder::read(path);
    EXPECT_EQ(count(written, "\r\n"), 1271u);
    EXPECT_EQ(written.substr(0, 2), "1,");
    EXPECT_NE(written.find("\r\n1271,"), std::string::npos);

    const ProgramRun toOut = sample(demArguments("49.6,6.1", "41x31"));
    ASSERT_EQ(toOut.status, 0);
    EXPECT_EQ(toOut.out, written);
}

TEST(SampleCli, ViewPastTheDemFailsAndWritesNothing)
{
    ScratchFolder folder("sample-cli");
    const std::string path = (folder / "kept.txt").string();
    ScratchFolder::write(path, "1,49.6,6.1,300\r\n");
    // The west half of this view lies outside the DEM.
    const ProgramRun run = sample(demArguments("49.6,5.75", "21x16") + Args{"-o", path});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("sampling stopped at grid row 1, column 1 (x = -1, y = -1): no terrain at latitude "
                           "49.5325669012231, longitude 5.611666058553693"),
              std::string::npos)
        << run.err;
    EXPECT_EQ(ScratchFolder::read(path), "1,49.6,6.1,300\r\n");
}

TEST(SampleCli, UsageErrorsAndUnreadableDems)
{
    struct Case {
        Args arguments;
        int status;
        const char* says;
    };
    const Case cases[] = {
        {{"--density", "21x16"}, 2, "either --dem FILE or --earth"},
        {demArguments("49.6,6.1", "21x16") + Args{"--earth"}, 2, "either --dem FILE or --earth"},
        {demArguments("49.6,6.1", "20x15"), 2, "--density takes 21x16, 41x31, 61x46 or 81x61, not \"20x15\""},
        {demArguments("49.6", "21x16"), 2, "--center takes LAT,LON"},
        {demArguments("89.9,6.1", "21x16"), 2, "nearer a pole"},
        {{"--dem", kSampleDem, "--center", "49.6,6.1", "--width", "0", "--density", "21x16"}, 2,
         "the view's width must be from 1 to 10000000 metres, not 0"},
        {{"--dem", kSampleDem, "--center", "49.6,6.1", "--width", "5e-324", "--density", "21x16"}, 2,
         "the view's width must be from 1 to 10000000 metres, not 5e-324"},
        {{"--dem", kSampleDem, "--density", "21x16"}, 2, "--dem needs --center LAT,LON and --width METRES"},
        {{"--dem", kSampleDem, "--center", "49.6,6.1", "--width", "1000"}, 2, "sample needs --density"},
        {{"--earth", "--width", "100", "--density", "21x16"}, 2, "--center and --width go with --dem"},
        {{"--dem=", "--density", "21x16"}, 2, "--dem needs FILE, not an empty value"},
        {{"--dem", "/nonexistent.tif", "--center", "49.6,6.1", "--width", "1000", "--density", "21x16"}, 1,
         "cannot open the DEM /nonexistent.tif: there is no such file; check its name and folder"},
    };
    for (const Case& c : cases) {
        const ProgramRun run = sample(c.arguments);
        EXPECT_EQ(run.status, c.status) << c.says;
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
        EXPECT_EQ(run.out, "");
    }
}

}  // namespace
