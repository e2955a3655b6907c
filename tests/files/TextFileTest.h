// The fixture of TextFileTest.cpp and TextFilePosixTest.cpp: a scratch
// folder, and how many entries it holds (a temporary left behind is one too
// many).
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/ScratchFolder.h"

namespace vormelin {

class TextFileTest : public ::testing::Test {
protected:
    static std::string contentOf(const std::filesystem::path& path) { return testing::ScratchFolder::read(path); }
    std::size_t entries() const { return scratch_.entries(); }

    testing::ScratchFolder scratch_{"vormelin-textfile"};
    const std::filesystem::path& folder_ = scratch_.path();
};

}  // namespace vormelin
