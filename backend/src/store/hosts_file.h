#pragma once

// The saved host list: hosts.json in the application data folder, read and written whole.
// Every access, from any thread, goes through these functions one at a time.

#include "base/result.h"
#include "base/json.h"

#include <filesystem>
#include <functional>

namespace vantrel::store {

// The file's path; creates the data folder. Fails with "app_data_dir: ..." or
// "create app data dir: ...".
Result<std::filesystem::path> hosts_path();

// The list the file holds, unchanged; an empty array when there is no file yet. A file that
// exists but cannot be read fails ("read hosts.json: ..."), as does one that is not one JSON
// value ("parse hosts.json: ... at line L column C") or holds a value other than a list
// ("read hosts.json: the file does not hold a list"): answering an empty list would let the
// next save wipe every host.
Result<Json> load_hosts();

// Replaces the file with `hosts` as pretty JSON with sorted members. A file that load_hosts
// would refuse is first moved aside ("hosts.json.unreadable-<time>"). Fails with
// "serialize hosts: ...", "move aside hosts.json: ..." or "write hosts.json: ..."; the old
// file is then untouched.
Result<Unit> save_hosts(Json const& hosts);

// One read-change-write of the file under its locks, so that no other save comes between.
// `change` gets the list the file holds (an empty array when there is none or it cannot be
// read) and answers the list to write; when it fails nothing is written and its failure is the
// result. Otherwise as save_hosts.
using HostsChange = std::function<Result<Json>(Json const& current)>;
Result<Unit> update_hosts(HostsChange const& change);

}
