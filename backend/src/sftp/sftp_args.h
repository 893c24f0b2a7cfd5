/*
 * Turns the arguments of each command into a typed struct whose `from_record` pulls the fields one
 * by one from a record reader. The reads stand in a braced list, which C++ evaluates from left to
 * right, so they run in the order of the members. That order is also the one of the array form,
 * and `field_count` equals the number of reads, so a new field has to change the member, the read
 * and the count together.
 */
#pragma once

// The argument records of the SFTP commands, decoded from the page's JSON object (or array
// of the fields in order); keys a record does not name are ignored.

#include "ipc/args.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vantrel::sftp {

struct SftpConnectArgs {
    static constexpr std::string_view record_name = "SftpConnectArgs";
    static constexpr std::size_t field_count = 8;
    std::string session_id;
    std::string host;
    // Stays empty when the page names no port; no default is filled in here.
    std::optional<std::uint16_t> port;
    std::string username;
    // Kept as plain text and not checked against the credentials below: a record with none of them
    // still decodes.
    std::string auth_type;
    std::optional<std::string> password;
    std::optional<std::string> private_key_path;
    std::optional<std::string> passphrase;

    static SftpConnectArgs from_record(ipc::RecordReader& r)
    {
        // The last three reads have the same type, so two of them swapped would still compile and
        // put one secret in the other's place.
        return { r.required<std::string>("sessionId"), r.required<std::string>("host"), r.optional<std::uint16_t>("port"),
            r.required<std::string>("username"), r.required<std::string>("authType"), r.optional<std::string>("password"),
            r.optional<std::string>("privateKeyPath"), r.optional<std::string>("passphrase") };
    }
};

struct ListArgs {
    static constexpr std::string_view record_name = "ListArgs";
    static constexpr std::size_t field_count = 2;
    std::string session_id;
    // The one difference from `PathArgs`: a listing may be asked for without a path.
    std::optional<std::string> remote_path;

    static ListArgs from_record(ipc::RecordReader& r)
    {
        return { r.required<std::string>("sessionId"), r.optional<std::string>("remotePath") };
    }
};

struct PathArgs {
    static constexpr std::string_view record_name = "PathArgs";
    static constexpr std::size_t field_count = 2;
    std::string session_id;
    std::string remote_path;

    static PathArgs from_record(ipc::RecordReader& r)
    {
        return { r.required<std::string>("sessionId"), r.required<std::string>("remotePath") };
    }
};

struct MoveArgs {
    static constexpr std::string_view record_name = "MoveArgs";
    static constexpr std::size_t field_count = 3;
    std::string session_id;
    std::string source_path;
    std::string destination_path;

    static MoveArgs from_record(ipc::RecordReader& r)
    {
        // Both paths are plain strings, so only their order tells source from destination: the
        // array form "s", "/a", "/b" moves "/a" to "/b".
        return { r.required<std::string>("sessionId"), r.required<std::string>("sourcePath"),
            r.required<std::string>("destinationPath") };
    }
};

struct DeleteArgs {
    static constexpr std::string_view record_name = "DeleteArgs";
    static constexpr std::size_t field_count = 3;
    std::string session_id;
    std::string remote_path;
    // The caller's word for what stands at the path; nothing here compares it with the server.
    bool is_dir;

    static DeleteArgs from_record(ipc::RecordReader& r)
    {
        return { r.required<std::string>("sessionId"), r.required<std::string>("remotePath"), r.required<bool>("isDir") };
    }
};

struct WriteArgs {
    static constexpr std::string_view record_name = "WriteArgs";
    static constexpr std::size_t field_count = 3;
    std::string session_id;
    std::string remote_path;
    std::string content;

    static WriteArgs from_record(ipc::RecordReader& r)
    {
        return { r.required<std::string>("sessionId"), r.required<std::string>("remotePath"), r.required<std::string>("content") };
    }
};

struct WriteB64Args {
    static constexpr std::string_view record_name = "WriteB64Args";
    static constexpr std::size_t field_count = 3;
    std::string session_id;
    std::string remote_path;
    // Held as it came, still encoded, with four characters for every three bytes. Decoding, and
    // refusing malformed text, is left to the code that takes the record.
    std::string base64;

    static WriteB64Args from_record(ipc::RecordReader& r)
    {
        return { r.required<std::string>("sessionId"), r.required<std::string>("remotePath"), r.required<std::string>("base64") };
    }
};

struct UploadArgs {
    static constexpr std::string_view record_name = "UploadArgs";
    static constexpr std::size_t field_count = 4;
    std::string session_id;
    std::string local_path;
    std::string remote_path;
    std::optional<std::string> transfer_id;

    static UploadArgs from_record(ipc::RecordReader& r)
    {
        // The source comes first, so an upload reads the local path before the remote one and a
        // download the other way round. Copying one record's list to the other would compile and
        // swap the two ends.
        return { r.required<std::string>("sessionId"), r.required<std::string>("localPath"), r.required<std::string>("remotePath"),
            r.optional<std::string>("transferId") };
    }
};

struct DownloadArgs {
    static constexpr std::string_view record_name = "DownloadArgs";
    static constexpr std::size_t field_count = 4;
    std::string session_id;
    std::string remote_path;
    std::string local_path;
    // May be left out, as in an upload; the record then decodes with no id.
    std::optional<std::string> transfer_id;

    static DownloadArgs from_record(ipc::RecordReader& r)
    {
        return { r.required<std::string>("sessionId"), r.required<std::string>("remotePath"), r.required<std::string>("localPath"),
            r.optional<std::string>("transferId") };
    }
};

}
