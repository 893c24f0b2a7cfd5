#pragma once

// This computer's own files as the page reaches them without a session: files dropped on the
// window (read back for a collaboration guest's upload) and downloads saved from the page.

#include "base/json.h"
#include "ipc/dispatcher.h"
#include "store/dropped_files.h"

#include <asio/awaitable.hpp>

#include <string>

namespace vantrel::commands {

struct DroppedFileArgs {
    std::string path;
};

struct SaveDownloadArgs {
    std::string name;
    std::string base64;
};

// {"base64", "size"} of a file the window named in a drop notice, at most 25 MiB; or {"error"}.
asio::awaitable<Json> util_read_dropped_file(store::DroppedFiles&, DroppedFileArgs);
// {"path"} of the new file in ~/Downloads; or {"error"}.
asio::awaitable<Json> util_save_download(SaveDownloadArgs);

void register_local_file_commands(ipc::Dispatcher&);

}

namespace vantrel {

VANTREL_RECORD_FIELDS(commands::DroppedFileArgs, "DroppedFileArgs",
    field("path", &R::path));

VANTREL_RECORD_FIELDS(commands::SaveDownloadArgs, "SaveDownloadArgs",
    field("name", &R::name),
    field("base64", &R::base64));

}
