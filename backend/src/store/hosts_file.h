#pragma once

// The saved host list: hosts.json in the application data folder, read and written whole.
// Every access, from any thread, goes through these functions one at a time.

#include "base/result.h"
#include "ipc/json.h"

#include <filesystem>

namespace vantrel::store {

// The file's path; creates the data folder. Fails with "app_data_dir: ..." or
// "create app data dir: ...".
Result<std::filesystem::path> hosts_path();

// The value the file holds, unchanged; an empty array when there is no file yet. A file that
// exists but cannot be read fails ("read hosts.json: ..."), as does one that is not one JSON
// value ("parse hosts.json: ... at line L column C"): answering an empty list would let the
// next save wipe every host.
Result<Json> load_hosts();

// Replaces the file with `hosts` as pretty JSON with sorted members. Fails with
// "serialize hosts: ..." or "write hosts.json: ..."; the old file is then untouched.
Result<Unit> save_hosts(Json const& hosts);

}
