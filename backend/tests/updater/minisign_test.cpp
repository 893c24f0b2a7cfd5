/*
 * Checks key parsing, signature parsing and verification against files that the minisign program
 * itself makes at test time. The fixture holds two key pairs and one file to sign in a temporary
 * folder. A test writes the file, signs it, perhaps alters something, and passes the text through
 * verify, which parses both inputs before checking them.
 */
#include "updater/minisign.h"

#include "base/base64.h"
#include "config/configuration.h"
#include "support/temp_home.h"
#include "updater/release_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace vantrel;
using namespace vantrel::updater;
using vantrel::testing::MinisignKey;
using vantrel::testing::SignatureForm;

namespace {

class MinisignTest : public ::testing::Test {
protected:
    ~MinisignTest() override { std::filesystem::remove_all(folder); }

    // A parse failure gets an error of its own, which matches none of the beginnings expected in
    // RefusesWhatDoesNotMatch, so it cannot pass for a refused signature.
    Result<std::string> verify(std::string const& signature_text, MinisignKey const& with)
    {
        auto public_key = parse_minisign_public_key(with.public_key_file());
        auto signature = parse_minisign_signature(signature_text);
        if (!public_key || !signature)
            return fail("test: cannot parse the key or the signature");
        return verify_minisign(public_key.value(), signature.value(), file);
    }

    std::filesystem::path folder { vantrel::testing::make_temp_dir("vantrel-minisign-") };
    MinisignKey key { folder / "key" };
    MinisignKey other_key { folder / "other" };
    std::filesystem::path file { folder / "package" };
};

std::string package_bytes()
{
    std::string bytes;
    // The i / 251 term keeps the bytes from repeating every 256: index 0 gives 0, while index 256
    // gives 1792 + 1, which is 1 after truncation to a byte.
    for (int i = 0; i < 200'000; ++i)
        bytes.push_back(static_cast<char>(i * 7 + i / 251));
    return bytes;
}

TEST_F(MinisignTest, AcceptsMinisignsOwnSignaturesInBothForms)
{
    vantrel::testing::write_file(file, package_bytes());
    for (auto form : { SignatureForm::Prehashed, SignatureForm::Legacy }) {
        auto trusted = verify(key.sign(file, "timestamp:1\tfile:vantrel\tversion:1.2.0", form), key);
        ASSERT_TRUE(trusted) << trusted.error();
        EXPECT_EQ(trusted.value(), "timestamp:1\tfile:vantrel\tversion:1.2.0");
    }
}

TEST_F(MinisignTest, RefusesWhatDoesNotMatch)
{
    struct Case {
        char const* name;
        SignatureForm form;
        bool alter_file;
        bool other_key_signs;
        bool alter_trusted_comment;
        // Compared as a beginning, because in the other-key case a key id follows that differs
        // with each generated key.
        char const* error_start;
    } const cases[] = {
        { "altered byte, prehashed", SignatureForm::Prehashed, true, false, false, "the signature does not match the file" },
        { "altered byte, legacy", SignatureForm::Legacy, true, false, false, "the signature does not match the file" },
        { "another key", SignatureForm::Prehashed, false, true, false, "the signature was made with another key (key id " },
        { "altered trusted comment", SignatureForm::Prehashed, false, false, true, "the trusted comment's signature does not match" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto bytes = package_bytes();
        vantrel::testing::write_file(file, bytes);
        auto signature = (c.other_key_signs ? other_key : key).sign(file, "version:1.2.0", c.form);
        if (c.alter_file) {
            // Flips one bit of byte 100,000 after signing, so the length stays the same and only
            // the content differs.
            bytes[bytes.size() / 2] ^= 0x01;
            vantrel::testing::write_file(file, bytes);
        }
        // The replacement has the same 13 characters and leaves the file's own signature intact,
        // so the refusal must come from the trusted comment's signature.
        if (c.alter_trusted_comment)
            signature.replace(signature.find("version:1.2.0"), 13, "version:9.9.9");
        auto trusted = verify(signature, key);
        ASSERT_FALSE(trusted);
        EXPECT_TRUE(trusted.error().starts_with(c.error_start)) << trusted.error();
    }
}

TEST_F(MinisignTest, ReadsKeyIdsAsMinisignPrintsThem)
{
    auto text = key.public_key_file();
    auto parsed = parse_minisign_public_key(text);
    ASSERT_TRUE(parsed) << parsed.error();
    // "untrusted comment: minisign public key <ID>"; minisign drops leading zeros of the id.
    std::string const prefix = "minisign public key ";
    auto const at = text.find(prefix);
    ASSERT_NE(at, std::string::npos) << text;
    auto const printed = text.substr(at + prefix.size(), text.find('\n', at) - at - prefix.size());
    auto ours = key_id_text(parsed.value().key_id);
    // Strips leading zeros but keeps at least one digit: 00AB becomes AB, and for all zeros the
    // search gives npos, so min falls back to the length minus one and leaves 0.
    ours.erase(0, std::min(ours.find_first_not_of('0'), ours.size() - 1));
    EXPECT_EQ(printed, ours) << text;

    auto compiled_in = base64_decode(build_configuration().updater["pubkey"].get<std::string>());
    ASSERT_TRUE(compiled_in);
    auto team_key = parse_minisign_public_key(*compiled_in);
    ASSERT_TRUE(team_key) << team_key.error();
    // Pins the id of the configured key, so a change of that key fails here until this text is
    // changed too.
    EXPECT_EQ(key_id_text(team_key.value().key_id), "706941E941EBB55B");
}

TEST_F(MinisignTest, RefusesTextThatIsNoKeyOrSignature)
{
    EXPECT_FALSE(parse_minisign_public_key("untrusted comment: x\nnot base64!\n"));
    EXPECT_FALSE(parse_minisign_public_key(base64_encode("Ed12345678")));
    EXPECT_FALSE(parse_minisign_signature(""));
    vantrel::testing::write_file(file, "x");
    auto signature = key.sign(file, "version:1.2.0");
    EXPECT_TRUE(parse_minisign_signature(signature));
    EXPECT_FALSE(parse_minisign_signature(signature.substr(0, signature.find("trusted comment:"))));
    auto unknown_form = signature;
    // Start of the second line, whose first characters encode the algorithm. The replacement is
    // still base64, so the refusal has to come from the algorithm and not from the decoding.
    auto line = unknown_form.find('\n') + 1;
    unknown_form.replace(line, 2, "RX");
    EXPECT_FALSE(parse_minisign_signature(unknown_form));
}

}
