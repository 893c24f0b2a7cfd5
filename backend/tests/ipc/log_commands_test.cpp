#include "base/app_log.h"
#include "commands/util_log_commands.h"
#include "support/call_command.h"
#include "support/temp_home.h"

#include <gtest/gtest.h>

#include <regex>

using namespace vantrel;
using vantrel::testing::call_command;

namespace {

class LogCommandsTest : public ::testing::Test {
protected:
    LogCommandsTest() { commands::register_log_commands(dispatcher); }
    ~LogCommandsTest() override { close_app_log(); }

    vantrel::testing::Outcome call(char const* name, Json args = Json::object()) { return call_command(dispatcher, name, std::move(args)); }

    std::filesystem::path folder { vantrel::testing::make_temp_dir("vantrel-log-") };
    StateRegistry states;
    ipc::Dispatcher dispatcher { states };
};

TEST_F(LogCommandsTest, BeforeTheLogStartsThereIsNoPathAndNoLine)
{
    log_info("lost");
    EXPECT_EQ(call("util_log_path").value, Json(nullptr));
    EXPECT_EQ(call("util_logs", { { "count", 10 } }).value, Json::array());
}

TEST_F(LogCommandsTest, EntriesAreTaggedOneLineEachAndReadBackNewestLast)
{
    ASSERT_TRUE(open_app_log(folder / "logs"));
    EXPECT_EQ(call("util_log_path").value, (folder / "logs" / "vantrel.log").string());
    log_info("first");
    log_error("second\nwith a second line");
    EXPECT_EQ(call("util_log", { { "level", "warn" }, { "message", "App render failure" }, { "data", "{\"stack\":\"a\\nb\"}" } }).value, Json(nullptr));
    EXPECT_EQ(call("util_log", { { "level", "debug" }, { "message", "[split] moved" } }).value, Json(nullptr));

    auto lines = call("util_logs", { { "count", 3 } }).value;
    ASSERT_EQ(lines.size(), 3u) << lines.dump();
    std::regex const stamp(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z )");
    for (auto const& line : lines)
        EXPECT_TRUE(std::regex_search(line.get<std::string>(), stamp)) << line;
    EXPECT_TRUE(lines[0].get<std::string>().ends_with(" [ERROR] second with a second line"));
    EXPECT_TRUE(lines[1].get<std::string>().ends_with(" [WARN] page: App render failure {\"stack\":\"a\\nb\"}"));
    EXPECT_TRUE(lines[2].get<std::string>().ends_with(" [DEBUG] page: [split] moved"));
}

TEST_F(LogCommandsTest, BadReportsAreRefused)
{
    ASSERT_TRUE(open_app_log(folder));
    EXPECT_EQ(call("util_log", { { "level", "fatal" }, { "message", "x" } }).error, "unknown log level: fatal");
    EXPECT_FALSE(call("util_log", { { "level", "info" } }).resolved);
    EXPECT_FALSE(call("util_logs").resolved);
    EXPECT_EQ(call("util_logs", { { "count", 10 } }).value, Json::array());
}

// The file never passes its limit: it turns into the one rotated file, and the older one goes.
TEST_F(LogCommandsTest, TheFileIsBoundedWithOneRotatedFile)
{
    std::size_t const limit = 2000;
    ASSERT_TRUE(open_app_log(folder, limit));
    for (int i = 0; i < 200; ++i)
        log_info("entry " + std::to_string(i));
    EXPECT_LE(std::filesystem::file_size(folder / "vantrel.log"), limit);
    EXPECT_LE(std::filesystem::file_size(folder / "vantrel.log.1"), limit);
    EXPECT_FALSE(std::filesystem::exists(folder / "vantrel.log.2"));

    auto lines = call("util_logs", { { "count", 5000 } }).value;
    ASSERT_GT(lines.size(), 20u);
    EXPECT_LT(lines.size(), 200u);
    EXPECT_TRUE(lines.back().get<std::string>().ends_with(" [INFO] entry 199"));
    // Oldest first across both files, without gaps.
    int first = std::stoi(lines.front().get<std::string>().substr(lines.front().get<std::string>().rfind(' ') + 1));
    for (std::size_t i = 0; i < lines.size(); ++i)
        EXPECT_TRUE(lines[i].get<std::string>().ends_with(" entry " + std::to_string(first + static_cast<int>(i))));

    // A new start appends to what the last run left.
    ASSERT_TRUE(open_app_log(folder, limit));
    log_info("after restart");
    EXPECT_TRUE(call("util_logs", { { "count", 2 } }).value[0].get<std::string>().ends_with(" entry 199"));
}

}
