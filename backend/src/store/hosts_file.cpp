#include "store/hosts_file.h"

#include "base/utf8.h"
#include "store/atomic_file.h"
#include "store/data_dir.h"
#include "store/file_lock.h"
#include "store/file_read.h"
#include "store/json_text.h"

#include <mutex>

namespace vantrel::store {

namespace {

std::mutex& hosts_file_lock()
{
    static std::mutex lock;
    return lock;
}

// Every access to hosts.json, by any thread of any process, holds this lock.
Result<FileLock> lock_hosts_file(std::filesystem::path const& hosts)
{
    auto lock = FileLock::acquire(hosts.parent_path() / ".hosts.json.lock");
    if (!lock)
        return fail("lock hosts.json: " + lock.error());
    return lock;
}

// The list the file holds, none when there is no file; run under the locks. The failure says
// why the file cannot be used.
Result<std::optional<Json>> read_hosts_file(std::filesystem::path const& path)
{
    auto content = read_whole_file(path);
    if (!content)
        return fail("read hosts.json: " + content.error());
    if (!content.value())
        return std::optional<Json>();
    std::string const& text = *content.value();
    if (!is_valid_utf8(text))
        return fail("read hosts.json: the file is not valid UTF-8 text");
    auto hosts = read_json(text);
    if (!hosts)
        return fail("parse hosts.json: " + hosts.error());
    // Any other value is as unusable as broken text, and as worth keeping.
    if (!hosts.value().is_array())
        return fail("read hosts.json: the file does not hold a list");
    return std::optional<Json>(hosts.take());
}

}

Result<std::filesystem::path> hosts_path()
{
    auto dir = ensure_app_data_dir();
    if (!dir)
        return dir;
    return dir.value() / "hosts.json";
}

Result<Json> load_hosts()
{
    TRY(auto path, hosts_path());
    std::lock_guard lock(hosts_file_lock());
    // Reading only waits out a writer: where the lock file cannot be made (a folder this user
    // cannot write to), no writer can replace the file either.
    auto file_lock = lock_hosts_file(path);
    if (file_lock)
        remove_stale_temporaries(path);
    TRY(auto hosts, read_hosts_file(path));
    return hosts ? std::move(*hosts) : Json::array();
}

Result<Unit> save_hosts(Json const& hosts)
{
    return update_hosts([&](Json const&) -> Result<Json> { return hosts; });
}

Result<Unit> update_hosts(HostsChange const& change)
{
    TRY(auto path, hosts_path());
    std::lock_guard lock(hosts_file_lock());
    // Held until the new list is in place.
    TRY(auto file_lock, lock_hosts_file(path));
    remove_stale_temporaries(path);
    auto current = read_hosts_file(path);
    Json const empty = Json::array();
    auto hosts = change(current && current.value() ? *current.value() : empty);
    if (!hosts)
        return fail(hosts.error());
    auto text = write_json(hosts.value(), JsonStyle::Pretty);
    if (!text)
        return fail("serialize hosts: " + text.error());
    // A list that cannot be read is kept for the user, never replaced.
    if (!current) {
        if (auto kept = keep_aside(path, current.error()); !kept)
            return kept;
    }
    auto written = write_file_atomically(path, text.value(), FileMode::Default);
    if (!written)
        return fail("write hosts.json: " + written.error());
    return Unit {};
}

}
