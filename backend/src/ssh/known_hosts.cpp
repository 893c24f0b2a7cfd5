/*
 * Checks a server's host key against the records of a known-hosts file and adds a record for a
 * host that has none. Looking up key types and verifying a key both take one process-wide lock,
 * read the file afresh and match records by the name built from host and port. A file that cannot
 * be read or parsed ends either call with a failure. A new record is stored by writing the whole
 * content again with one line added, the lock still held.
 */
#include "ssh/known_hosts.h"

#include "store/atomic_file.h"
#include "store/data_dir.h"
#include "store/file_read.h"

#include <memory>
#include <mutex>
#include <sstream>

namespace vantrel::ssh {

namespace {

// Connections verify on their own threads; one lock keeps a first-contact append from losing
// another's.
std::mutex& file_mutex()
{
    static std::mutex mutex;
    return mutex;
}

// ssh_key is itself a pointer to an opaque struct, so the unique_ptr is declared over the
// pointed-to type and releases it through libssh.
struct KeyFree {
    void operator()(ssh_key key) const { ssh_key_free(key); }
};
using OwnedKey = std::unique_ptr<std::remove_pointer_t<ssh_key>, KeyFree>;

struct Record {
    std::vector<std::string> names;
    std::string type;
    OwnedKey key;
};

// The raw text is kept beside the parsed records so that verify can write it back with comments
// and blank lines unchanged.
struct Records {
    std::string content;
    std::vector<Record> records;
};

std::vector<std::string> split_names(std::string const& field)
{
    std::vector<std::string> names;
    std::size_t start = 0;
    for (;;) {
        auto comma = field.find(',', start);
        // For "a,b" the first pass takes "a" and moves start to 2; the second finds no comma, and
        // substr cuts the oversized count at the end of the field, giving "b".
        names.push_back(field.substr(start, comma - start));
        if (comma == std::string::npos)
            return names;
        start = comma + 1;
    }
}

Result<Records> load(std::filesystem::path const& file)
{
    auto read = store::read_whole_file(file);
    if (!read)
        return fail("Cannot read the known hosts file " + file.string() + ": " + read.error() + ". The connection was refused.");
    Records loaded;
    if (!read.value())
        return loaded;
    loaded.content = std::move(*read.value());
    std::istringstream lines(loaded.content);
    std::string line;
    for (int number = 1; std::getline(lines, line); ++number) {
        std::istringstream fields(line);
        std::string names, type, blob;
        // A blank line fails the extraction, which keeps front() from being called on an empty
        // string.
        if (!(fields >> names) || names.front() == '#')
            continue;
        fields >> type >> blob;
        ssh_key key = nullptr;
        auto key_type = ssh_key_type_from_name(type.c_str());
        // One bad line fails the whole load. Skipping it could make a host with a record look like
        // a first contact.
        if (blob.empty() || key_type == SSH_KEYTYPE_UNKNOWN || ssh_pki_import_pubkey_base64(blob.c_str(), key_type, &key) != SSH_OK)
            return fail("Cannot parse the known hosts file " + file.string() + " at line " + std::to_string(number)
                + ". The connection was refused.");
        loaded.records.push_back(Record { split_names(names), type, OwnedKey(key) });
    }
    return loaded;
}

// Names are compared exactly, so a hashed or wildcard entry matches no host here.
bool names_host(Record const& record, std::string const& name)
{
    for (auto const& candidate : record.names) {
        if (candidate == name)
            return true;
    }
    return false;
}

std::string sha256_fingerprint(ssh_key key)
{
    unsigned char* hash = nullptr;
    size_t length = 0;
    if (ssh_get_publickey_hash(key, SSH_PUBLICKEY_HASH_SHA256, &hash, &length) != SSH_OK)
        return "(unknown fingerprint)";
    char* text = ssh_get_fingerprint_hash(SSH_PUBLICKEY_HASH_SHA256, hash, length);
    ssh_clean_pubkey_hash(&hash);
    std::string fingerprint = text ? text : "(unknown fingerprint)";
    ssh_string_free_char(text);
    return fingerprint;
}

}

std::string known_hosts_name(std::string const& host, std::uint16_t port)
{
    if (port == 22)
        return host;
    return "[" + host + "]:" + std::to_string(port);
}

Result<KnownHosts> KnownHosts::in_data_folder()
{
    auto folder = store::app_data_dir();
    if (!folder)
        return fail("Cannot find the known hosts file: " + folder.error());
    return KnownHosts(folder.value() / "known_hosts");
}

Result<std::vector<std::string>> KnownHosts::recorded_key_types(std::string const& host, std::uint16_t port) const
{
    std::lock_guard lock(file_mutex());
    TRY(auto loaded, load(m_file));
    auto const name = known_hosts_name(host, port);
    std::vector<std::string> types;
    for (auto const& record : loaded.records) {
        if (names_host(record, name))
            types.push_back(record.type);
    }
    return types;
}

Result<Unit> KnownHosts::verify(std::string const& host, std::uint16_t port, ssh_key presented) const
{
    std::lock_guard lock(file_mutex());
    TRY(auto loaded, load(m_file));
    auto const name = known_hosts_name(host, port);
    bool on_record = false;
    for (auto const& record : loaded.records) {
        if (!names_host(record, name))
            continue;
        // The search goes on after a mismatch because a host may have several records, and a match
        // with one of them is enough.
        on_record = true;
        if (ssh_key_cmp(record.key.get(), presented, SSH_KEY_CMP_PUBLIC) == 0)
            return Unit {};
    }
    char const* type = ssh_key_type_to_char(ssh_key_type(presented));
    if (on_record) {
        return fail("The host key of " + host + " port " + std::to_string(port) + " has changed: the server now presents the "
            + std::string(type ? type : "unknown") + " key " + sha256_fingerprint(presented)
            + ", which is not the key on record in " + m_file.string() + ". The connection was refused.");
    }
    char* blob = nullptr;
    if (!type || ssh_pki_export_pubkey_base64(presented, &blob) != SSH_OK)
        return fail("Cannot encode the host key of " + host + ". The connection was refused.");
    std::string content = loaded.content;
    // Without this, a last line lacking its newline would run together with the new record.
    if (!content.empty() && content.back() != '\n')
        content += '\n';
    content += name + " " + type + " " + blob + "\n";
    // libssh allocated the text, and it is freed here, before the returns that follow.
    ssh_string_free_char(blob);
    std::error_code error;
    std::filesystem::create_directories(m_file.parent_path(), error);
    if (error)
        return fail("Cannot store the host key in " + m_file.string() + ": " + error.message() + ". The connection was refused.");
    auto written = store::write_file_atomically(m_file, content, store::FileMode::Default);
    if (!written)
        return fail("Cannot store the host key in " + m_file.string() + ": " + written.error() + ". The connection was refused.");
    return Unit {};
}

}
