/*
 * Tests the two file operations the store builds on: replacing a file's content in one step, and
 * moving a file aside under a dated name. Each test works in its own temporary folder, which the
 * fixture's destructor removes with all its content. Besides the results and error texts, the
 * tests check what is left in the folder, since a failed or finished write must not leave
 * temporary files behind.
 */
#include "store/atomic_file.h"

#include "store_test_support.h"
#include "support/temp_home.h"

#include <algorithm>
#include <cctype>

namespace vantrel::testing {
namespace {

// "secrets.enc.unreadable-YYYYMMDD-HHMMSS", perhaps followed by "-<n>".
bool is_aside_name(std::string const& name)
{
    std::string const prefix = "secrets.enc.unreadable-";
    if (!name.starts_with(prefix))
        return false;
    // The stamp is 8 digits, a dash and 6 digits, 15 characters in all: `20240131-235959` passes,
    // and so does `20240131-235959-2`.
    std::string stamp = name.substr(prefix.size());
    auto digits = [](std::string_view text) { return !text.empty() && std::all_of(text.begin(), text.end(), ::isdigit); };
    // The length is tested first, because the index and the `substr` calls after it rely on at
    // least 15 characters.
    if (stamp.size() < 15 || !digits(stamp.substr(0, 8)) || stamp[8] != '-' || !digits(stamp.substr(9, 6)))
        return false;
    return stamp.size() == 15 || (stamp[15] == '-' && digits(stamp.substr(16)));
}

class AtomicFile : public ::testing::Test {
protected:
    ~AtomicFile() override { std::filesystem::remove_all(m_dir); }

    std::filesystem::path m_dir { make_temp_dir("vantrel-atomic") };
};

TEST_F(AtomicFile, ReplacesTheWholeContentWithTheRequestedMode)
{
    struct Case {
        store::FileMode mode;
        mode_t expected;
    };
    // Owner-only files are always 0600; others keep the mode they had, or get 0666 less the mask.
    Case const cases[] = { { store::FileMode::OwnerOnly, 0600 }, { store::FileMode::Default, 0644 } };
    auto path = m_dir / "file";
    // With a mask of 0 the mode of a newly created file shows unreduced, so the 0666 expected
    // below does not depend on the caller's mask.
    mode_t mask = ::umask(0);
    for (auto const& entry : cases) {
        // The old content is longer than the new one, so an overwrite in place without truncation
        // would leave a visible tail.
        write_bytes(path, "a much longer previous content");
        ::chmod(path.c_str(), 0644);
        // The length 9 is given explicitly (3 + 1 + 5), because a plain literal would end at the
        // zero byte and test only `new`.
        auto written = store::write_file_atomically(path, std::string("new\0bytes", 9), entry.mode);
        ASSERT_TRUE(written.ok()) << written.error();
        EXPECT_EQ(read_bytes(path), std::string("new\0bytes", 9));
        EXPECT_EQ(mode_of(path), entry.expected);
    }
    // Without an old file there is no mode to keep, which brings out the 0666 default.
    std::filesystem::remove(path);
    ASSERT_TRUE(store::write_file_atomically(path, "new", store::FileMode::Default).ok());
    EXPECT_EQ(mode_of(path), 0666u);
    ::umask(mask);
    EXPECT_EQ(files_starting_with(m_dir, ".file.tmp").size(), 0u);
}

TEST_F(AtomicFile, AFailedWriteLeavesTheOldFileAndNoTemporaryFile)
{
    struct Case {
        std::filesystem::path path;
        std::string error;
    };
    std::filesystem::create_directory(m_dir / "folder");
    Case const cases[] = {
        { m_dir / "folder", "Is a directory" },
        { m_dir / "missing" / "file", "No such file or directory" },
    };
    for (auto const& entry : cases) {
        auto written = store::write_file_atomically(entry.path, "content", store::FileMode::OwnerOnly);
        ASSERT_FALSE(written.ok());
        EXPECT_EQ(written.error(), entry.error);
    }
    EXPECT_TRUE(std::filesystem::is_directory(m_dir / "folder"));
    // The one entry is `folder`: neither a temporary file nor the `missing` folder may have been
    // created.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(m_dir), {}), 1);
}

TEST_F(AtomicFile, MovingAsideKeepsEveryUnreadableCopy)
{
    auto path = m_dir / "secrets.enc";
    std::vector<std::filesystem::path> kept;
    // The three moves can fall within the same second, so the time stamp alone cannot keep the
    // names apart.
    for (std::string content : { "first", "second", "third" }) {
        write_bytes(path, content);
        auto moved = store::move_aside(path);
        ASSERT_TRUE(moved.ok()) << moved.error();
        EXPECT_FALSE(std::filesystem::exists(path));
        EXPECT_EQ(read_bytes(moved.value()), content);
        EXPECT_TRUE(is_aside_name(moved.value().filename().string())) << moved.value();
        kept.push_back(moved.value());
    }
    // `std::unique` only finds equal neighbours, hence the sort before it.
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(std::unique(kept.begin(), kept.end()), kept.end()) << "no copy replaces another";

    auto missing = store::move_aside(path);
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error(), "No such file or directory");
}

}
}
