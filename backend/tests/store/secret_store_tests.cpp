/*
 * Checks the encrypted secret store against real files in a temporary home: what lands on disk,
 * what becomes of damaged files, and whether concurrent changes survive. The tests change the
 * store through its own functions, then look at it both through secret_get and by decrypting the
 * file directly, so the format is checked apart from the store's own reading. Threads exercise the
 * locking inside one process; forked children exercise it between processes and keep a blocked
 * call from hanging the test run. The last test checks the cipher on its own, without any files.
 */
#include "store/secret_store.h"

#include "store_test_support.h"
#include "support/temp_home.h"

#include <thread>

namespace vantrel::testing {
namespace {

using store::app_service;

// GoogleTest builds a new fixture object for each test, so each test gets its own m_home. Loops
// inside a test share it and have to clean up between rounds themselves.
class SecretStore : public ::testing::Test {
protected:
    std::filesystem::path key_file() const { return m_home.app_data() / "secure-store.key"; }
    std::filesystem::path store_file() const { return m_home.app_data() / "secrets.enc"; }

    // Reads both files anew on each call, so it shows what is on disk at that moment. A missing
    // file reads as an empty string, and an image too short for nonce and tag gives nullopt.
    std::optional<std::string> plaintext() const { return open_store_image(read_bytes(key_file()), read_bytes(store_file())); }

    static void set(std::string_view account, std::string value)
    {
        // A failed ASSERT leaves only this helper; the calling test carries on.
        auto stored = store::secret_set(app_service, account, std::move(value));
        ASSERT_TRUE(stored.ok()) << stored.error();
    }

    // The one file moved aside as "<name>.unreadable-<time>"; empty when there is none.
    std::filesystem::path aside(std::string const& name) const
    {
        // The time in the name lets several files pile up, so a test that loops has to clear the
        // folder or remove the moved file before the next round.
        auto found = files_starting_with(m_home.app_data(), name + ".unreadable-");
        EXPECT_LE(found.size(), 1u);
        return found.empty() ? std::filesystem::path() : found.front();
    }

    TempHome m_home;
};

TEST_F(SecretStore, AFreshFolderReadsEmptyAndTheFirstSetCreatesBothFilesOwnerOnly)
{
    // Reading an absent store is not an error and leaves neither a key nor a store file behind.
    EXPECT_EQ(store::secret_get(app_service, "host"), std::nullopt);
    EXPECT_TRUE(std::filesystem::is_directory(m_home.app_data()));
    EXPECT_FALSE(std::filesystem::exists(key_file()));
    EXPECT_FALSE(std::filesystem::exists(store_file()));

    // A permissive mask must not widen the files even for a moment.
    mode_t mask = ::umask(0);
    set("host", "value");
    ::umask(mask);
    // With the mask at 0 the system strips no permission bits, so 0600 has to come from the mode
    // the store itself asks for.
    EXPECT_EQ(read_bytes(key_file()).size(), 32u);
    EXPECT_EQ(mode_of(key_file()), 0600u);
    EXPECT_EQ(mode_of(store_file()), 0600u);
    EXPECT_EQ(store::secret_get(app_service, "host"), "value");
}

TEST_F(SecretStore, TheFileIsNonceCiphertextTagOfCompactSortedJson)
{
    std::string const id = "0b7f3c8e-2d4a-4e51-9a6b-7c2f1d3e5a90";
    set(id, "hello");
    // An entry's name is the service, a slash and the account, all in one flat object.
    std::string const expected = "{\"com.vantrel.app/" + id + "\":\"hello\"}";
    EXPECT_EQ(plaintext(), expected);
    // The ciphertext is as long as the plaintext: the 64 bytes of JSON here make a file of 12 + 64
    // + 16 = 92 bytes.
    EXPECT_EQ(read_bytes(store_file()).size(), 12 + expected.size() + 16);

    set("b", "2");
    set("B", "1");
    set("a\"", "x\ty");
    // Ascending bytes: digits, then upper case, then lower case.
    EXPECT_EQ(plaintext(), "{\"com.vantrel.app/" + id + "\":\"hello\",\"com.vantrel.app/B\":\"1\",\"com.vantrel.app/a\\\"\":\"x\\ty\",\"com.vantrel.app/b\":\"2\"}");
}

TEST_F(SecretStore, EverySaveTakesANewNonceAndDeletingAnAbsentEntryStillSaves)
{
    set("host", "value");
    std::string const first = read_bytes(store_file());
    ASSERT_TRUE(store::secret_delete(app_service, "absent").ok());
    std::string const second = read_bytes(store_file());
    // The key stays the same from save to save, and GCM loses its protection when a nonce repeats
    // under one key. Equal contents must therefore still give different files.
    EXPECT_NE(first.substr(0, 12), second.substr(0, 12));
    EXPECT_EQ(open_store_image(read_bytes(key_file()), first), open_store_image(read_bytes(key_file()), second));

    ASSERT_TRUE(store::secret_delete(app_service, "host").ok());
    // Removing the last entry leaves an encrypted empty object, not an empty or missing file.
    EXPECT_EQ(plaintext(), "{}");
}

TEST_F(SecretStore, NamesCompareCaseSensitively)
{
    set("ABC", "upper");
    set("abc", "lower");
    EXPECT_EQ(store::secret_get(app_service, "ABC"), "upper");
    EXPECT_EQ(store::secret_get(app_service, "abc"), "lower");
    EXPECT_EQ(store::secret_get(app_service, "Abc"), std::nullopt);
    // The service part of the name is case-sensitive too.
    EXPECT_EQ(store::secret_get("com.vantrel.App", "abc"), std::nullopt);
}

TEST_F(SecretStore, AStoreThatCannotBeReadIsKeptAsideBeforeTheNextChange)
{
    struct Case {
        char const* name;
        // Gets the current key and the intact store image, and returns the bytes to put in the
        // store file's place.
        std::function<std::string(std::string const& key, std::string const& image)> damage;
    };
    // Encrypts with the store's real key, so decryption succeeds and the refusal has to come from
    // the check of the content.
    auto sealed = [](std::string const& key, std::string const& plaintext) {
        std::string nonce(12, '\x07');
        return nonce + store::aes256_gcm_seal(key, nonce, plaintext).value();
    };
    // The first four images fail at or before decryption: too short, or altered by one bit in the
    // tag or the nonce. The last three decrypt properly but do not hold an object of strings; a
    // single wrong member condemns the whole store, even beside a valid one.
    Case const cases[] = {
        { "twelve bytes", [](auto&, auto& image) { return image.substr(0, 12); } },
        { "empty", [](auto&, auto&) { return std::string(); } },
        { "last byte changed", [](auto&, auto image) { image.back() ^= 1; return image; } },
        { "nonce changed", [](auto&, auto image) { image[0] ^= 1; return image; } },
        { "not JSON", [&](auto& key, auto&) { return sealed(key, "{\"com.vantrel.app/a\":"); } },
        { "not an object", [&](auto& key, auto&) { return sealed(key, "[\"x\"]"); } },
        { "member not a string", [&](auto& key, auto&) { return sealed(key, "{\"com.vantrel.app/a\":\"x\",\"b\":1}"); } },
    };
    for (auto const& entry : cases) {
        SCOPED_TRACE(entry.name);
        // Starts each round without a moved file, since aside() expects at most one.
        std::filesystem::remove_all(m_home.app_data());
        set("old", "secret");
        std::string const key = read_bytes(key_file());
        std::string const damaged = entry.damage(key, read_bytes(store_file()));
        write_bytes(store_file(), damaged);

        EXPECT_EQ(store::secret_get(app_service, "old"), std::nullopt);
        EXPECT_TRUE(aside("secrets.enc").empty()) << "reading moves nothing";

        set("new", "value");
        // Nothing is salvaged from the damaged store: the new one starts empty and holds just this
        // entry.
        EXPECT_EQ(plaintext(), "{\"com.vantrel.app/new\":\"value\"}");
        ASSERT_FALSE(aside("secrets.enc").empty());
        EXPECT_EQ(read_bytes(aside("secrets.enc")), damaged);
        EXPECT_EQ(read_bytes(key_file()), key) << "the key still opens what was kept aside";
    }
}

// FIFOs in place of the store's files (and of its lock) are refused instead of blocking the
// caller; a refused store file is kept aside like any unreadable one.
TEST_F(SecretStore, FifosInPlaceOfItsFilesAreRefusedWithoutBlocking)
{
    set("old", "secret");
    for (auto const& name : { "secrets.enc", "secure-store.key", ".secrets.enc.lock" }) {
        SCOPED_TRACE(name);
        auto path = m_home.app_data() / name;
        auto kept = m_home.app_data() / (std::string(name) + ".kept");
        // The real file waits under another name and is put back at the end of the round, so the
        // next round again starts with a working store holding "old".
        std::filesystem::rename(path, kept);
        ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
        // If a call blocks on the FIFO, the alarm's signal kills the child, and run_in_child
        // reports the abnormal exit as a failure instead of waiting forever.
        auto answers = run_in_child([] {
            ::alarm(20);
            auto value = store::secret_get(app_service, "old");
            auto stored = store::secret_set(app_service, "new", "v");
            return std::string(value ? *value : "none") + " " + (stored ? "ok" : stored.error());
        });
        if (std::string(name) == "secrets.enc") {
            // The read finds nothing, yet the change succeeds, because the FIFO is moved away and
            // a new store file is written.
            EXPECT_EQ(answers, "none ok");
            EXPECT_FALSE(aside("secrets.enc").empty());
            std::filesystem::remove(aside("secrets.enc"));
        } else if (std::string(name) == "secure-store.key") {
            EXPECT_EQ(answers, "none read secure-store.key: not a regular file");
        } else {
            // The first word is the stored value: reading works without a usable lock file, while
            // the change is refused.
            EXPECT_EQ(answers, "secret lock secrets.enc: .secrets.enc.lock is not a regular file");
        }
        // Removes the FIFO or, in the first round, the new store file that replaced it.
        std::filesystem::remove(path);
        std::filesystem::rename(kept, path);
    }
}

TEST_F(SecretStore, AKeyOfTheWrongLengthIsReplacedAndKeptAsideWithItsStore)
{
    for (std::size_t length : { 31u, 33u, 0u }) {
        SCOPED_TRACE(length);
        std::filesystem::remove_all(m_home.app_data());
        set("old", "secret");
        std::string const old_key = read_bytes(key_file());
        std::string const old_image = read_bytes(store_file());
        // Length 31 drops the last byte of the real key, 33 appends an "x" to it, and 0 leaves an
        // empty file.
        std::string const wrong_key = old_key.substr(0, std::min<std::size_t>(length, 32)) + std::string(length > 32 ? length - 32 : 0, 'x');
        write_bytes(key_file(), wrong_key);

        EXPECT_EQ(store::secret_get(app_service, "old"), std::nullopt);
        set("new", "value");

        std::string const new_key = read_bytes(key_file());
        EXPECT_EQ(new_key.size(), 32u);
        // A key that is merely too long is not cut back to its first 32 bytes; a new one is made.
        EXPECT_NE(new_key, old_key);
        EXPECT_EQ(mode_of(key_file()), 0600u);
        EXPECT_EQ(plaintext(), "{\"com.vantrel.app/new\":\"value\"}");
        EXPECT_EQ(read_bytes(aside("secure-store.key")), wrong_key);
        // The store file itself was intact, but the new key cannot open it, so it is moved along
        // with the wrong key. The original key still opens it.
        EXPECT_EQ(open_store_image(old_key, read_bytes(aside("secrets.enc"))), "{\"com.vantrel.app/old\":\"secret\"}");
    }
}

TEST_F(SecretStore, AKeyFileThatCannotBeReadStopsEveryChange)
{
    set("old", "secret");
    std::string const image = read_bytes(store_file());
    std::filesystem::remove(key_file());
    // A directory cannot be read as a file even by root, whom file permissions would not stop.
    // Unlike a key of the wrong length, a key that cannot be read is not replaced, since the real
    // one may still exist.
    std::filesystem::create_directory(key_file());

    EXPECT_EQ(store::secret_get(app_service, "old"), std::nullopt);
    auto stored = store::secret_set(app_service, "new", "value");
    EXPECT_FALSE(stored.ok());
    EXPECT_EQ(stored.error(), "read secure-store.key: Is a directory");
    EXPECT_EQ(read_bytes(store_file()), image);
    EXPECT_TRUE(aside("secrets.enc").empty());
}

TEST_F(SecretStore, AFailedChangeWritesNothing)
{
    // The callback edits the entries before it fails. The edit has to be dropped, the error passed
    // on unchanged, and not even a key file created.
    auto changed = store::update_secrets([](store::SecretMap& entries) -> Result<Unit> {
        entries["com.vantrel.app/x"] = "y";
        return fail("refused");
    });
    EXPECT_FALSE(changed.ok());
    EXPECT_EQ(changed.error(), "refused");
    EXPECT_FALSE(std::filesystem::exists(key_file()));
    EXPECT_FALSE(std::filesystem::exists(store_file()));
}

TEST_F(SecretStore, ConcurrentWritersLoseNothing)
{
    constexpr int writers = 400;
    std::vector<std::thread> threads;
    // Each thread saves the whole store to add one entry, so two that started from the same
    // contents would erase each other's entry.
    for (int i = 0; i < writers; ++i)
        threads.emplace_back([i] { EXPECT_TRUE(store::secret_set(app_service, "host-" + std::to_string(i), std::to_string(i)).ok()); });
    for (auto& thread : threads)
        thread.join();
    for (int i = 0; i < writers; ++i)
        EXPECT_EQ(store::secret_get(app_service, "host-" + std::to_string(i)), std::to_string(i));
    // No temporary file of a save may remain once the writers are done.
    EXPECT_TRUE(files_starting_with(m_home.app_data(), ".secrets.enc.tmp").empty());
}

TEST_F(SecretStore, AReadChangeWriteHoldsTheLockThroughout)
{
    auto increment = [] {
        return store::update_secrets([](store::SecretMap& entries) -> Result<Unit> {
            auto& counter = entries["com.vantrel.app/counter"];
            // A missing counter appears as an empty string and becomes "1"; "7" becomes "8". If
            // the lock were released between reading and saving, two threads could both read "7"
            // and one increment would be lost.
            counter = std::to_string(counter.empty() ? 1 : std::stoi(counter) + 1);
            return Unit {};
        });
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 50; ++i)
                EXPECT_TRUE(increment().ok());
        });
    }
    for (auto& thread : threads)
        thread.join();
    // 8 threads times 50 increments make 400.
    EXPECT_EQ(store::secret_get(app_service, "counter"), "400");
}

// Two app processes on one data folder: every change of each survives the other's.
TEST_F(SecretStore, TwoProcessesLoseNoChangeOfEachOther)
{
    constexpr int per_process = 150;
    // An EXPECT that fails in a forked child does not reach the parent's results, so the errors
    // travel back as text, and an empty answer means success.
    auto answers = run_together_in_children(2, [](int process) {
        std::string failures;
        for (int i = 0; i < per_process; ++i) {
            auto stored = store::secret_set(app_service, "p" + std::to_string(process) + "-" + std::to_string(i), "v");
            if (!stored)
                failures += stored.error() + "\n";
        }
        return failures;
    });
    EXPECT_EQ(answers, std::vector<std::string>(2, ""));
    auto entries = plaintext();
    ASSERT_TRUE(entries);
    // The process number keeps the names apart, from "p0-0" to "p1-149", so 300 entries must
    // remain.
    EXPECT_EQ(Json::parse(*entries).size(), 2u * per_process);
}

TEST(AesGcm, MatchesTheStandardTestVector)
{
    std::string const key(32, '\0');
    std::string const nonce(12, '\0');
    // Sealing returns the ciphertext followed by the tag, 16 + 16 bytes here, without the nonce;
    // whoever builds a store image puts the nonce in front.
    auto sealed = store::aes256_gcm_seal(key, nonce, std::string(16, '\0'));
    ASSERT_TRUE(sealed.ok());
    std::string const expected = "\xce\xa7\x40\x3d\x4d\x60\x6b\x6e\x07\x4e\xc5\xd3\xba\xf3\x9d\x18"
                                 "\xd0\xd1\xc8\xa7\x99\x99\x6b\xf0\x26\x5b\x98\xb5\xd4\x8a\xb9\x19";
    EXPECT_EQ(sealed.value(), expected);
    EXPECT_EQ(store::aes256_gcm_open(key, nonce, expected), std::string(16, '\0'));
}

}
}
