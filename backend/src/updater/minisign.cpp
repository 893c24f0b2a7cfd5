/*
 * Parses minisign public keys and signature files, and checks a file against them with OpenSSL's
 * Ed25519. The two parsers check the layout and cut the decoded bytes into fixed arrays;
 * `verify_minisign` then needs nothing but those structs and the file. It compares key ids,
 * verifies the signature over the file or its BLAKE2b-512 digest, and last verifies a second
 * signature that ties the trusted comment to the first. The comment is returned only when all
 * three agree.
 */
#include "updater/minisign.h"

#include "base/base64.h"

#include <openssl/evp.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

namespace vantrel::updater {

namespace {

constexpr std::string_view kUntrusted = "untrusted comment:";
// Ends with a blank, unlike the prefix above, since what follows is signed text and must be cut at
// the exact byte.
constexpr std::string_view kTrusted = "trusted comment: ";

// The views point into `text`, which must outlive them. A final newline adds no empty line:
// "a\r\nb\n" gives "a" and "b", while "a\n\n" gives "a" and an empty one.
std::vector<std::string_view> lines_of(std::string_view text)
{
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        auto end = text.find('\n');
        auto line = text.substr(0, end);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        lines.push_back(line);
        if (end == std::string_view::npos)
            break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

// Does not check the length of `bytes`: callers must first make sure that `offset` + N bytes are
// there.
template<std::size_t N>
void copy_bytes(std::array<std::uint8_t, N>& target, std::string const& bytes, std::size_t offset)
{
    std::memcpy(target.data(), bytes.data() + offset, N);
}

// With these deleters the OpenSSL objects are freed on every return path, the early ones included.
struct PkeyDeleter {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct MdContextDeleter {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

bool ed25519_verifies(MinisignPublicKey const& key, std::string_view message, std::array<std::uint8_t, 64> const& signature)
{
    std::unique_ptr<EVP_PKEY, PkeyDeleter> pkey(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, key.key.data(), key.key.size()));
    std::unique_ptr<EVP_MD_CTX, MdContextDeleter> context(EVP_MD_CTX_new());
    // No digest is named because Ed25519 does its own hashing; OpenSSL requires a null one here.
    if (!pkey || !context || EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, pkey.get()) != 1)
        return false;
    // The result is 1 for a match, and 0 or a negative number otherwise, so it must be compared
    // with 1 and not merely tested for non-zero.
    return EVP_DigestVerify(context.get(), signature.data(), signature.size(), reinterpret_cast<unsigned char const*>(message.data()), message.size()) == 1;
}

// Ed25519 takes its message in one piece, so a signature made over the file itself needs the whole
// file in memory.
Result<std::string> read_whole(std::filesystem::path const& file)
{
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return fail("cannot read " + file.string());
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad())
        return fail("cannot read " + file.string());
    return bytes;
}

// Reads in steps of 64 KiB, so memory use does not grow with the file. What gets verified
// afterwards is the raw digest, not its hexadecimal text.
Result<std::string> blake2b512_of(std::filesystem::path const& file)
{
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> in(std::fopen(file.c_str(), "rb"), std::fclose);
    std::unique_ptr<EVP_MD_CTX, MdContextDeleter> context(EVP_MD_CTX_new());
    if (!in)
        return fail("cannot read " + file.string());
    if (!context || EVP_DigestInit_ex(context.get(), EVP_blake2b512(), nullptr) != 1)
        return fail("BLAKE2b-512 is not available");
    std::vector<unsigned char> buffer(1 << 16);
    while (std::size_t count = std::fread(buffer.data(), 1, buffer.size(), in.get()))
        EVP_DigestUpdate(context.get(), buffer.data(), count);
    // `fread` returns 0 both at the end and on an error; without this check a file read halfway
    // would be hashed as if it were complete.
    if (std::ferror(in.get()))
        return fail("cannot read " + file.string());
    std::string digest(EVP_MAX_MD_SIZE, '\0');
    unsigned int size = 0;
    EVP_DigestFinal_ex(context.get(), reinterpret_cast<unsigned char*>(digest.data()), &size);
    // The buffer has room for the largest digest OpenSSL knows and is cut to the size actually
    // produced.
    digest.resize(size);
    return digest;
}

}

Result<MinisignPublicKey> parse_minisign_public_key(std::string_view text)
{
    // The first line that is neither empty nor a comment decides, so a bare key without its
    // comment line is accepted as well.
    for (auto line : lines_of(text)) {
        if (line.empty() || line.starts_with(kUntrusted))
            continue;
        auto bytes = base64_decode(line);
        // 42 bytes are 2 of algorithm, 8 of key id and 32 of key, hence the offsets 2 and 10
        // below.
        if (!bytes || bytes->size() != 42 || bytes->compare(0, 2, "Ed") != 0)
            return fail("not a minisign public key");
        MinisignPublicKey key;
        copy_bytes(key.key_id, *bytes, 2);
        copy_bytes(key.key, *bytes, 10);
        return key;
    }
    return fail("not a minisign public key");
}

Result<MinisignSignature> parse_minisign_signature(std::string_view text)
{
    auto lines = lines_of(text);
    // Blank lines at the end are dropped so that the count of exactly four holds for files with
    // extra newlines.
    while (!lines.empty() && lines.back().empty())
        lines.pop_back();
    if (lines.size() != 4 || !lines[0].starts_with(kUntrusted) || !lines[2].starts_with(kTrusted))
        return fail("not a minisign signature");
    auto signature_bytes = base64_decode(lines[1]);
    auto global_bytes = base64_decode(lines[3]);
    // 74 bytes are 2 of algorithm, 8 of key id and 64 of signature; the global signature is a bare
    // 64.
    if (!signature_bytes || signature_bytes->size() != 74 || !global_bytes || global_bytes->size() != 64)
        return fail("not a minisign signature");
    MinisignSignature signature;
    auto const form = signature_bytes->substr(0, 2);
    // The two forms differ only in the case of the second letter: "Ed" signs the file's bytes,
    // "ED" their digest.
    if (form == "Ed")
        signature.form = MinisignSignature::Form::Legacy;
    else if (form == "ED")
        signature.form = MinisignSignature::Form::Prehashed;
    else
        return fail("unknown minisign signature algorithm");
    copy_bytes(signature.key_id, *signature_bytes, 2);
    copy_bytes(signature.signature, *signature_bytes, 10);
    signature.trusted_comment = std::string(lines[2].substr(kTrusted.size()));
    copy_bytes(signature.global_signature, *global_bytes, 0);
    return signature;
}

std::string key_id_text(MinisignKeyId const& id)
{
    // Minisign prints the id as a little-endian number.
    std::string text;
    char digits[3];
    // Walks from the last byte to the first: an id stored as 01 followed by seven zero bytes
    // prints as "0000000000000001".
    for (auto it = id.rbegin(); it != id.rend(); ++it) {
        std::snprintf(digits, sizeof digits, "%02X", *it);
        text += digits;
    }
    return text;
}

Result<std::string> verify_minisign(MinisignPublicKey const& key, MinisignSignature const& signature, std::filesystem::path const& file)
{
    // Not needed to refuse a foreign signature, which would fail below anyway, but it tells a
    // wrong key from a changed file and avoids reading the file.
    if (signature.key_id != key.key_id)
        return fail("the signature was made with another key (key id " + key_id_text(signature.key_id) + ", expected " + key_id_text(key.key_id) + ")");
    TRY(auto message, signature.form == MinisignSignature::Form::Prehashed ? blake2b512_of(file) : read_whole(file));
    if (!ed25519_verifies(key, message, signature.signature))
        return fail("the signature does not match the file");
    // The global signature covers the 64 raw signature bytes followed directly by the comment, so
    // a comment taken from another signature does not verify.
    std::string global(reinterpret_cast<char const*>(signature.signature.data()), signature.signature.size());
    global += signature.trusted_comment;
    if (!ed25519_verifies(key, global, signature.global_signature))
        return fail("the trusted comment's signature does not match");
    return signature.trusted_comment;
}

}
