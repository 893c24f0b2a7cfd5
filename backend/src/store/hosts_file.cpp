#include "store/hosts_file.h"

#include "base/utf8.h"
#include "store/atomic_file.h"
#include "store/data_dir.h"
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
    auto path = hosts_path();
    if (!path)
        return fail(path.error());
    std::unique_lock lock(hosts_file_lock());
    auto content = read_whole_file(path.value());
    lock.unlock();
    if (!content)
        return fail("read hosts.json: " + content.error());
    if (!content.value())
        return Json::array();
    std::string const& text = *content.value();
    if (!is_valid_utf8(text))
        return fail("read hosts.json: the file is not valid UTF-8 text");
    auto hosts = read_json(text);
    if (!hosts)
        return fail("parse hosts.json: " + hosts.error());
    return hosts;
}

Result<Unit> save_hosts(Json const& hosts)
{
    auto path = hosts_path();
    if (!path)
        return fail(path.error());
    auto text = write_json(hosts, JsonStyle::Pretty);
    if (!text)
        return fail("serialize hosts: " + text.error());
    std::lock_guard lock(hosts_file_lock());
    auto written = write_file_atomically(path.value(), text.value(), FileMode::Default);
    if (!written)
        return fail("write hosts.json: " + written.error());
    return Unit {};
}

}
