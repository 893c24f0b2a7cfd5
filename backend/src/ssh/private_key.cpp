#include "ssh/private_key.h"

#include "base/unique_fd.h"

#include <libssh/libssh.h>
#include <openssl/evp.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <sstream>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vantrel::ssh {

void KeyDeleter::operator()(ssh_key_struct* key) const
{
    ssh_key_free(key);
}

namespace {

// libssh asks for a passphrase only when it has none; the answer is always "no", so neither
// libssh nor OpenSSL ever prompts on a terminal.
int refuse_prompt(char const*, char*, size_t, int, int, void*)
{
    return -1;
}

std::string armoured_body(std::string const& content)
{
    std::istringstream lines(content);
    std::string line, body;
    bool inside = false;
    while (std::getline(lines, line)) {
        if (line.rfind("-----BEGIN ", 0) == 0) {
            inside = true;
            continue;
        }
        if (line.rfind("-----END ", 0) == 0)
            break;
        if (inside && line.find(':') == std::string::npos) {
            for (char c : line) {
                if (c != '\r' && c != ' ')
                    body += c;
            }
        }
    }
    return body;
}

// The cipher name of an OpenSSH-format key is not "none" when the key is encrypted.
bool openssh_key_is_encrypted(std::string const& content)
{
    auto body = armoured_body(content);
    std::string decoded(body.size(), '\0');
    int length = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(decoded.data()), reinterpret_cast<unsigned char const*>(body.data()),
        static_cast<int>(body.size()));
    if (length < 0)
        return false;
    static constexpr std::string_view magic { "openssh-key-v1\0", 15 };
    if (decoded.compare(0, magic.size(), magic) != 0 || decoded.size() < magic.size() + 4)
        return false;
    auto const* p = reinterpret_cast<unsigned char const*>(decoded.data()) + magic.size();
    std::uint32_t name_length = (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
    return decoded.compare(magic.size() + 4, name_length, "none") != 0;
}

bool is_encrypted(std::string const& content)
{
    if (content.find("-----BEGIN OPENSSH PRIVATE KEY-----") != std::string::npos)
        return openssh_key_is_encrypted(content);
    return content.find("ENCRYPTED") != std::string::npos;
}

// Opened without blocking, so that a FIFO or a device in its place cannot hold the
// connection's thread; only a regular file is read.
Result<std::string> read_key_file(std::string const& path)
{
    UniqueFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (!file.valid())
        return fail(std::strerror(errno));
    struct stat status {};
    if (::fstat(file.get(), &status) != 0)
        return fail(std::strerror(errno));
    if (!S_ISREG(status.st_mode))
        return fail("not a regular file");
    std::string content;
    char buffer[65536];
    for (;;) {
        ssize_t count = ::read(file.get(), buffer, sizeof buffer);
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            return fail(std::strerror(errno));
        if (count == 0)
            return content;
        content.append(buffer, static_cast<std::size_t>(count));
    }
}

Result<PrivateKey> decode_private_key(std::string const& path, std::optional<std::string> const& passphrase)
{
    TRY(auto content, read_key_file(path));
    ssh_key key = nullptr;
    // Always a passphrase string: with none, OpenSSL would prompt for a PEM key's passphrase.
    std::string const secret = passphrase.value_or("");
    if (ssh_pki_import_privkey_base64(content.c_str(), secret.c_str(), &refuse_prompt, nullptr, &key) == SSH_OK)
        return PrivateKey(key);
    if (!is_encrypted(content))
        return fail("the file is not a private key in a supported format");
    if (!passphrase)
        return fail("the key is encrypted and no passphrase was given");
    return fail("the passphrase is wrong, or the key's encryption is not supported");
}

}

Result<PrivateKey> load_private_key(std::string const& path, std::optional<std::string> const& passphrase)
{
    auto key = decode_private_key(path, passphrase);
    if (!key)
        return fail("Cannot read key: " + key.error());
    return key;
}

}
