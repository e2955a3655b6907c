// The fixture of the FileTarget tests: a folder with a file under two hard
// links, a second file and a subfolder, entered while a case runs so that
// names are relative as a user types them.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "files/FileTarget.h"
#include "support/ScratchFolder.h"

namespace vormelin {

class FileTargetTest : public ::testing::Test {
protected:
    FileTargetTest()
    {
        write("X.dat", "keep");
        write("points.txt", "1,30,114.3,50\r\n");
        std::filesystem::create_hard_link(folder_ / "X.dat", folder_ / "hard.dat");
        std::filesystem::create_directory(folder_ / "sub");
    }

    void write(const std::string& name, const std::string& bytes) { testing::ScratchFolder::write(folder_ / name, bytes); }
    RunFile named(const std::string& name) const { return RunFile::named(folder_ / name); }

    // checkOutputsApart on outputs named relative to the folder.
    Result<void, FileError> checkRelative(const std::vector<std::string>& names) const
    {
        std::vector<RunFile> outputs;
        for (const std::string& name : names)
            outputs.push_back(RunFile::named(name));
        const std::filesystem::path saved = std::filesystem::current_path();
        std::filesystem::current_path(folder_);
        Result<void, FileError> apart = checkOutputsApart({}, outputs);
        std::filesystem::current_path(saved);
        return apart;
    }

    // Each case: the outputs, and the message refusing them ("" when they
    // are apart).
    struct Case {
        std::vector<std::string> outputs;
        std::string message;
    };
    void expectRefusals(const std::vector<Case>& cases) const
    {
        for (const Case& c : cases) {
            const Result<void, FileError> apart = checkRelative(c.outputs);
            if (c.message.empty()) {
                EXPECT_TRUE(apart) << apart.error().message();
                continue;
            }
            ASSERT_FALSE(apart) << c.outputs[1];
            EXPECT_EQ(apart.error().message(), c.message + "; give each output a file of its own");
        }
    }

    testing::ScratchFolder scratch_{"vormelin-filetarget"};
    const std::filesystem::path& folder_ = scratch_.path();
};

}  // namespace vormelin
