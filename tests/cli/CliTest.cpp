// vormelin-cli run as a user runs it: a real process, real files.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/ScratchFolder.h"

namespace fs = std::filesystem;

namespace {

struct CliRun {
    int status = -1;
    std::string out;
    std::string err;
};

class CliTest : public ::testing::Test {
protected:
    // Runs vormelin-cli with the given shell-quoted arguments in the test's folder.
    CliRun cli(const std::string& arguments, const std::string& input = "")
    {
        const fs::path in = folder_ / ".stdin", out = folder_ / ".stdout", err = folder_ / ".stderr";
        write(in, input);
        const std::string command = "cd '" + folder_.string() + "' && '" VORMELIN_CLI "' " + arguments + " <'"
            + in.string() + "' >'" + out.string() + "' 2>'" + err.string() + "'";
        const int raw = std::system(command.c_str());
        CliRun run;
        run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        run.out = read(out);
        run.err = read(err);
        fs::remove(in);
        fs::remove(out);
        fs::remove(err);
        return run;
    }

    static void write(const fs::path& path, const std::string& bytes) { Scratch::write(path, bytes); }
    static std::string read(const fs::path& path) { return Scratch::read(path); }
    fs::path path(const std::string& name) const { return scratch_ / name; }

    using Scratch = vormelin::testing::ScratchFolder;
    Scratch scratch_{"vormelin-cli"};
    const fs::path& folder_ = scratch_.path();
};

const std::string kCollection = "1,30,114.3,50\r\n7,39.9,116.4,43.21875\r\n";
const std::string kCass = "1,,38528945.951,3320151.288,50.000\r\n2,,39448688.856,4418598.001,43.219\r\n";

TEST_F(CliTest, ConvertWritesCassToStandardOutputByDefault)
{
    write(path("points.txt"), kCollection);
    const CliRun fromFile = cli("convert points.txt");
    EXPECT_EQ(fromFile.status, 0) << fromFile.err;
    EXPECT_EQ(fromFile.out, kCass);
    EXPECT_EQ(fromFile.err, "");

    const CliRun fromStdin = cli("convert", kCollection);
    EXPECT_EQ(fromStdin.out, kCass);
    EXPECT_EQ(cli("convert -", kCollection).out, kCass);
}

TEST_F(CliTest, ConvertWritesEveryRequestedFile)
{
    write(path("points.txt"), kCollection);
    const CliRun run = cli("convert --cass out.dat --mapgis=map.dat --plane plane.txt points.txt");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(read(path("out.dat")), kCass);
    EXPECT_EQ(read(path("map.dat")), "38528945.951,3320151.288,50.000\r\n39448688.856,4418598.001,43.219\r\n");
    EXPECT_EQ(read(path("plane.txt")), "1,3320151.288,38528945.951,50.000\r\n2,4418598.001,39448688.856,43.219\r\n");

    const CliRun toStdout = cli("convert --mapgis - points.txt");
    EXPECT_EQ(toStdout.out, "38528945.951,3320151.288,50.000\r\n39448688.856,4418598.001,43.219\r\n");
}

TEST_F(CliTest, ZoneOptionProjectsEveryRowInOneZone)
{
    write(path("edge.txt"), "1,31.2,121.4,0\r\n2,31.2,121.6,0\r\n");
    const CliRun own = cli("convert --mapgis - edge.txt");
    const CliRun forced = cli("convert --zone 40 --mapgis - edge.txt");
    ASSERT_EQ(forced.status, 0) << forced.err;
    EXPECT_NE(own.out.find("\r\n41"), std::string::npos);
    EXPECT_EQ(forced.out.find("41"), std::string::npos);
    EXPECT_EQ(forced.out.substr(0, 2), "40");
    EXPECT_EQ(cli("convert --zone 61 edge.txt").status, 2);
    EXPECT_EQ(cli("convert --zone 4.5 edge.txt").status, 2);
}

TEST_F(CliTest, ConvertAndMergeNameRowsThatAreNoRealPoints)
{
    const std::string input = "1,30,114.3,50\r\n2,,114.3,1\r\n3,lat,lon,2\r\n4,30,114.3,山顶\r\n5,1e308,114,1\r\n";
    const CliRun run = cli("convert", input);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 5);  // every row keeps its place
    EXPECT_EQ(run.out.find_first_of("ni"), std::string::npos) << run.out;  // no "nan", no "inf"
    EXPECT_EQ(run.err,
              "vormelin-cli: warning: 3 rows have no number in the latitude, longitude or altitude (rows 2, 3, 4); "
              "those values were taken as 0, so their plane rows are not real points.\n"
              "vormelin-cli: warning: 1 row has a latitude outside -90 to 90 or a longitude outside -180 to 180 "
              "degrees (row 5); that value was taken as 0, so its plane row is not a real point.\n");

    write(path("with-header.txt"), "点号,纬度,经度,海拔\r\n1,30,114.3,50\r\n");
    const CliRun merged = cli("merge with-header.txt -", "1,30,114.3,\r\n");
    EXPECT_EQ(merged.status, 0);
    EXPECT_EQ(merged.err, "vormelin-cli: warning: 2 rows have no number in the latitude, longitude or altitude "
                          "(rows 1, 3); they are kept as the file has them, and a conversion takes those values as 0.\n");
}

TEST_F(CliTest, FailuresNameTheFileAndWriteNothing)
{
    write(path("points.txt"), kCollection);
    write(path("old.dat"), "old");
    struct Case {
        std::string arguments;
        std::string message;
    };
    const Case cases[] = {
        {"convert missing.txt --cass new.dat", "vormelin-cli: cannot read missing.txt: No such file or directory\n"},
        {"convert . --cass new.dat", "vormelin-cli: cannot read .: Is a directory\n"},
        {"convert points.txt --cass new.dat --mapgis nowhere/map.dat",
         "vormelin-cli: cannot write nowhere/map.dat: No such file or directory\n"},
        {"convert points.txt --cass old.dat --mapgis nowhere/map.dat",
         "vormelin-cli: cannot write nowhere/map.dat: No such file or directory\n"},
        {"convert points.txt --cass old.dat --mapgis old.dat",
         "vormelin-cli: cannot write old.dat: it is named twice as an output; give each output a file of its own\n"},
        {"merge points.txt missing.txt -o new.dat", "vormelin-cli: cannot read missing.txt: No such file or directory\n"},
        // One file under two names, or an output that is the input: refused
        // before anything is read or written.
        {"convert points.txt --cass old.dat --mapgis ./old.dat",
         "vormelin-cli: cannot write ./old.dat: it is the same file as the output old.dat; give each output a file of "
         "its own\n"},
        {"convert points.txt --cass old.dat --mapgis \"$PWD/old.dat\"",
         "vormelin-cli: cannot write " + path("old.dat").string()
             + ": it is the same file as the output old.dat; give each output a file of its own\n"},
        {"convert points.txt --cass old.dat --plane link-to-old.dat",
         "vormelin-cli: cannot write link-to-old.dat: it is the same file as the output old.dat; give each output a "
         "file of its own\n"},
        {"convert old.dat --cass ./old.dat",
         "vormelin-cli: cannot write ./old.dat: it is the same file as the input old.dat; write the output to another "
         "file\n"},
        {"merge points.txt old.dat -o link-to-old.dat",
         "vormelin-cli: cannot write link-to-old.dat: it is the same file as the input old.dat; write the output to "
         "another file\n"},
    };
    fs::create_symlink("old.dat", path("link-to-old.dat"));
    for (const Case& c : cases) {
        const CliRun run = cli(c.arguments);
        EXPECT_EQ(run.status, 1) << c.arguments;
        EXPECT_EQ(run.err, c.message) << c.arguments;
        EXPECT_EQ(run.out, "") << c.arguments;
        EXPECT_FALSE(fs::exists(path("new.dat"))) << c.arguments;
        EXPECT_EQ(read(path("old.dat")), "old") << c.arguments;
    }
}

// Standard output named as a file is written as a stream: the shell's
// `>> log.txt` keeps what log.txt held.
TEST_F(CliTest, DevStdoutIsStandardOutputNotAFileToReplace)
{
    write(path("points.txt"), kCollection);
    write(path("log.txt"), "earlier\n");
    const std::string command = "cd '" + folder_.string() + "' && '" VORMELIN_CLI
                                "' convert points.txt --cass /dev/stdout --plane plane.txt >> log.txt";
    ASSERT_EQ(std::system(command.c_str()), 0);
    EXPECT_EQ(read(path("log.txt")), "earlier\n" + kCass);
    EXPECT_TRUE(fs::exists(path("plane.txt")));
}

TEST_F(CliTest, RandomBytesAreInputLikeAnyOther)
{
    std::string noise;
    unsigned state = 12345;
    for (int k = 0; k < 200000; ++k) {
        state = state * 1103515245 + 12345;
        noise += static_cast<char>(state >> 16);
    }
    write(path("noise.bin"), noise);
    const CliRun run = cli("convert noise.bin --cass noise.dat");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(fs::exists(path("noise.dat")));
}

TEST_F(CliTest, MergeAppendsFilesInOrder)
{
    write(path("a.txt"), "1,a,b,c\r\n2,d,e,f\r\n");
    write(path("b.txt"), "1,x,y,z");
    const CliRun run = cli("merge a.txt b.txt");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "1,a,b,c\r\n2,d,e,f\r\n1,x,y,z\r\n");
    ASSERT_EQ(cli("merge -o all.txt b.txt a.txt").status, 0);
    EXPECT_EQ(read(path("all.txt")), "1,x,y,z\r\n1,a,b,c\r\n2,d,e,f\r\n");
}

TEST_F(CliTest, ProjectPrintsNorthingAndEasting)
{
    EXPECT_EQ(cli("project 30 114.3").out, "3320151.288 38528945.951\n");
    EXPECT_EQ(cli("project -33.9 151.2").out, "3753217.636 50610994.575\n");
    EXPECT_EQ(cli("project 30 -10").out, "3320534.436 -2596488.748\n");
    EXPECT_EQ(cli("project --zone 40 31.2 121.4").out, cli("project 31.2 121.4").out);
}

TEST_F(CliTest, UsageErrorsExitWithTwoAndShowTheUsage)
{
    for (const char* arguments : {"", "frobnicate", "convert --bogus", "convert a.txt b.txt", "convert --cass",
                                  "merge", "project 30", "project 30 east", "project 30x 114"}) {
        const CliRun run = cli(arguments);
        EXPECT_EQ(run.status, 2) << arguments;
        EXPECT_NE(run.err.find("usage: vormelin-cli"), std::string::npos) << arguments;
        EXPECT_EQ(run.out, "") << arguments;
    }
}

TEST_F(CliTest, HelpAndVersion)
{
    const CliRun help = cli("--help");
    EXPECT_EQ(help.status, 0);
    for (const char* command : {"convert", "merge", "project"})
        EXPECT_NE(help.out.find(command), std::string::npos);
    EXPECT_EQ(cli("convert --help").out.substr(0, 28), "usage: vormelin-cli convert ");
    EXPECT_EQ(cli("help merge").out.substr(0, 26), "usage: vormelin-cli merge ");
    EXPECT_EQ(cli("--version").out, "vormelin-cli 1.0.0\n");
}

}  // namespace
