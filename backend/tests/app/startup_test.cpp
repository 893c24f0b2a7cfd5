/*
 * Checks how the application ends when it cannot start, and which fixed values its configuration
 * carries. The failing starts run in child processes, because run_with ends the process; each must
 * exit with 101 and print its expected line. A child spoils one condition first, such as its
 * thread limit, its display variables or its user, and the test process keeps its own. The
 * configuration test builds the context without running the application.
 */
#include "config/app_context.h"
#include "app/run.h"
#include "support/temp_home.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <grp.h>
#include <pwd.h>
#include <unistd.h>
#include <stdexcept>

using namespace vantrel;

namespace {

// Static, so the reference stays valid for as long as a provider uses it. Empty tables are enough,
// as no test here gets as far as loading a page.
assets::AssetTables const& no_assets()
{
    static assets::AssetTables tables {};
    return tables;
}

TEST(Startup, FailingContextBuilderExitsWith101AndOneLine)
{
    // The pattern has no anchor at its start, so other output may come before the line, but
    // nothing may follow it.
    EXPECT_EXIT(run_with([](assets::AssetProvider) -> AppContext { throw std::runtime_error("bad table"); }, no_assets()),
        ::testing::ExitedWithCode(101), "the generated application context panicked during creation\n$");
}

// Changes the whole process for good, so it belongs in a death test's child. The group is changed
// before the user, since the right to do so is lost with root. Exit code 2 keeps a failed
// preparation apart from the expected 101.
void forbid_new_threads()
{
    // The process limit binds only without root's privileges.
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
        std::_Exit(2);
    rlimit const none { 0, 0 };
    // With a limit of zero further threads are refused, while those already running go on.
    setrlimit(RLIMIT_NPROC, &none);
}

TEST(Startup, RuntimeThatCannotStartItsThreadsExitsWith101AndOneLine)
{
    // A fresh process: threads a former test started would otherwise already be there.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The reason after the colon is the system's own wording, so the pattern only demands that
    // there is one and that it stays on a single line.
    EXPECT_EXIT(
        {
            forbid_new_threads();
            run_with(build_app_context, no_assets());
        },
        ::testing::ExitedWithCode(101), "^failed to start the runtime: [^\n]+\n$");
}

TEST(Startup, NoDisplayExitsWith101)
{
    // Both variables must go, as GTK could open its display through either X11 or Wayland.
    EXPECT_EXIT(
        {
            unsetenv("DISPLAY");
            unsetenv("WAYLAND_DISPLAY");
            run_with(build_app_context, no_assets());
        },
        ::testing::ExitedWithCode(101), "^error while running application: cannot open the display\n$");
}

// The display's cookie file is readable by its owner only; another user needs a copy of it.
class SharedDisplayCookie {
public:
    explicit SharedDisplayCookie(uid_t uid)
    {
        // Without the variable there is nothing to copy: the path stays empty, and the other
        // methods then do nothing.
        char const* cookie = std::getenv("XAUTHORITY");
        if (!cookie)
            return;
        std::ifstream in(cookie, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        m_path = (std::filesystem::temp_directory_path() / "vantrel-xauth-XXXXXX").string();
        // mkstemp writes the final name into the string itself, so m_path is the real file from
        // here on. The file is created for its owner alone and is therefore handed to the other
        // user afterwards.
        int fd = ::mkstemp(m_path.data());
        if (fd < 0)
            throw std::runtime_error("mkstemp");
        (void)!::write(fd, bytes.data(), bytes.size());
        (void)!::fchown(fd, uid, uid);
        ::close(fd);
    }
    ~SharedDisplayCookie()
    {
        // Runs in the parent, after EXPECT_EXIT has waited for the child that used the copy.
        if (!m_path.empty())
            ::unlink(m_path.c_str());
    }
    // In the child that runs as the other user.
    void use() const
    {
        if (!m_path.empty())
            setenv("XAUTHORITY", m_path.c_str(), 1);
    }

private:
    std::string m_path;
};

// A user without an entry in the password database and without HOME has no home folder.
TEST(Startup, NoHomeFolderFailsTheSetup)
{
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << "needs a display";
    // Any number will do as long as the password database does not know it; the loop counts up
    // until that is so.
    uid_t unlisted = 48213;
    while (::getpwuid(unlisted))
        ++unlisted;
    SharedDisplayCookie cookie(unlisted);
    // The order in the child matters: groups, then group, then user, because setuid gives up the
    // right to the other two. Exit code 3 tells a failed change of user from the expected 101.
    EXPECT_EXIT(
        {
            unsetenv("HOME");
            unsetenv("XDG_DATA_HOME");
            cookie.use();
            if (::setgroups(0, nullptr) != 0 || ::setgid(unlisted) != 0 || ::setuid(unlisted) != 0)
                std::_Exit(3);
            run_with(build_app_context, no_assets());
        },
        ::testing::ExitedWithCode(101), "^Failed to setup app: unknown path\n$");
}

TEST(Configuration, FixedValues)
{
    AppContext context = build_app_context(assets::AssetProvider(no_assets()));
    auto const& config = context.config;
    EXPECT_EQ(config.product_name, "Vantrel");
    EXPECT_EQ(config.version, "1.1.2");
    EXPECT_EQ(config.identifier, "com.vantrel.app");
    auto const& window = config.main_window();
    EXPECT_EQ(window.title, "Vantrel");
    EXPECT_EQ(window.url, "index.html");
    EXPECT_EQ(std::make_pair(window.width, window.height), std::make_pair(1280, 800));
    EXPECT_EQ(std::make_pair(window.min_width, window.min_height), std::make_pair(800, 500));
    EXPECT_FALSE(window.decorations);
    EXPECT_FALSE(window.drag_drop_enabled);
    EXPECT_FALSE(config.csp.has_value());
    EXPECT_FALSE(config.dev_server.has_value());
    // The version is kept twice, as text and in parsed form; both have to change together.
    EXPECT_EQ(config.package.version.to_string(), "1.1.2");
    ASSERT_EQ(config.updater["endpoints"].size(), 2u);
    // Only the key's length is checked, so a shortened or missing key is noticed while another of
    // the same length is not.
    EXPECT_EQ(config.updater["pubkey"].get<std::string>().size(), 152u);
    EXPECT_EQ(config.updater.begin().key(), "endpoints");
}

}
