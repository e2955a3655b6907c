// Result: reaching for the side it does not hold ends the program with a
// message naming what was reached for, in every build type (NDEBUG too),
// instead of reading the other side's storage.
#include <gtest/gtest.h>

#include <string>

#include "base/Result.h"

namespace vormelin {
namespace {

Result<std::string, int> failed()
{
    return fail(7);
}

Result<std::string, int> worked()
{
    return std::string("value");
}

void valueOfAHeldError()
{
    const Result<std::string, int> held = failed();
    (void)held.value();
}

void errorOfNothingWrong()
{
    Result<void, std::string> done;
    (void)done.error();
}

void errorOfNothingWrongHeld()
{
    const Result<void, std::string> done;
    (void)done.error();
}

TEST(ResultDeathTest, TheWrongSideAbortsNamingWhatWasAccessed)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const char* valueOfError = "value\\(\\) \\(or \\* or ->\\) of a Result that holds an error";
    const char* errorOfValue = "error\\(\\) of a Result that holds a value";
    EXPECT_DEATH((void)failed().value(), valueOfError);
    EXPECT_DEATH((void)*failed(), valueOfError);
    EXPECT_DEATH((void)failed()->size(), valueOfError);
    EXPECT_DEATH(valueOfAHeldError(), valueOfError);
    EXPECT_DEATH((void)worked().error(), errorOfValue);
    EXPECT_DEATH(errorOfNothingWrong(), errorOfValue);
    EXPECT_DEATH(errorOfNothingWrongHeld(), errorOfValue);
}

TEST(Result, TheRightSideIsWhatWasStored)
{
    EXPECT_EQ(*worked(), "value");
    EXPECT_EQ(worked()->size(), 5u);
    EXPECT_EQ(failed().error(), 7);
    const Result<void, std::string> bad = fail(std::string("why"));
    EXPECT_FALSE(bad);
    EXPECT_EQ(bad.error(), "why");
}

}  // namespace
}  // namespace vormelin
