// The data key, the blob layout and the payload hash against vectors made by other
// implementations (RFC 7914 for scrypt; an independent AES-GCM for the blob).

#include "account/data_blob.h"
#include "account/key_derivation.h"

#include <gtest/gtest.h>

#include <set>

using namespace vantrel;
using namespace vantrel::account;

namespace {

constexpr char const* vector_key = "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f";
// Nonce 0x64..0x6f, the tag, then the ciphertext of the payload below.
constexpr char const* vector_blob = "ZGVmZ2hpamtsbW5vNjFi/Q7oePtYmVsNp3ufizM5vw8yjC/tHFgklfZHCY8npnUosReOXoW5wzuP0Idyz5JiqSgwoSaVwloT3yyron55osVXLyMKh6yA9J/zwOxt/r5gtS5IJ7EUzzd571yDRkI9UMa35uSijA==";
Json const vector_payload = Json::parse(R"({"aiKeys":{},"creds":{},"hosts":[{"id":"h1","name":"web"}],"preferences":{"theme":"dark"}})");

}

TEST(KeyDerivation, MatchesTheScryptVectorAndRefusesBadSalts)
{
    // RFC 7914: "pleaseletmein" under "SodiumChloride", N=16384, r=8, p=1 (first 32 bytes).
    auto key = derive_key_hex("pleaseletmein", "536f6469756d43686c6f72696465");
    ASSERT_TRUE(key) << key.error();
    EXPECT_EQ(key.value(), "7023bdcb3afd7348461c06cd81fd38ebfda8fbba904f8e3ea9b543f6545da1f2");
    EXPECT_EQ(derive_key_hex("pleaseletmein", "536F6469756D43686C6F72696465").value(), key.value());
    EXPECT_FALSE(derive_key_hex("pw", "abc"));
    EXPECT_FALSE(derive_key_hex("pw", "zz"));
    auto salt = random_salt_hex();
    ASSERT_TRUE(salt);
    EXPECT_EQ(salt.value().size(), 32u);
    EXPECT_EQ(salt.value().find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_NE(random_salt_hex().value(), salt.value());
}

TEST(DataBlob, DecryptsTheKnownBlobAndFailsOnAnyChangedByte)
{
    auto value = decrypt_blob(vector_blob, vector_key);
    ASSERT_TRUE(value) << value.error();
    EXPECT_EQ(value.value(), vector_payload);
    EXPECT_EQ(hash_data(vector_payload).value(), "a6e5a443328b743b1bf2c0b62a08dee93f931d458b263e98779d9aed5bb9dc71");

    std::string const blob = vector_blob;
    // Flip one bit in the nonce, the tag and the ciphertext (base64 characters 0, 20, 60).
    for (std::size_t at : { 0u, 20u, 60u }) {
        std::string changed = blob;
        changed[at] = changed[at] == 'A' ? 'B' : 'A';
        auto outcome = decrypt_blob(changed, vector_key);
        ASSERT_FALSE(outcome) << at;
        EXPECT_EQ(outcome.error(), "decrypt failed") << at;
    }
    EXPECT_FALSE(decrypt_blob(blob.substr(0, 40) + "\n" + blob.substr(40), vector_key));
    EXPECT_FALSE(decrypt_blob(blob.substr(0, blob.size() - 2), vector_key));
    EXPECT_EQ(decrypt_blob(vector_blob, std::string(vector_key).substr(0, 62)).error(), "Invalid Length");
}

TEST(DataBlob, ShortBlobsAndFreshNonces)
{
    // 27 bytes and 28 bytes (an empty ciphertext under a wrong tag).
    EXPECT_EQ(decrypt_blob(std::string(36, 'A'), vector_key).error(), "blob too short");
    EXPECT_EQ(decrypt_blob(std::string(38, 'A') + "==", vector_key).error(), "decrypt failed");

    auto first = encrypt_blob(vector_payload, vector_key);
    auto second = encrypt_blob(vector_payload, vector_key);
    ASSERT_TRUE(first && second);
    EXPECT_NE(first.value(), second.value());
    EXPECT_EQ(decrypt_blob(second.value(), vector_key).value(), vector_payload);
    EXPECT_EQ(encrypt_blob(vector_payload, "0011").error(), "Invalid Length");
    EXPECT_FALSE(encrypt_blob(vector_payload, "xyz"));
}
