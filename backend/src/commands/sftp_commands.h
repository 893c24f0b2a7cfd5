#pragma once

#include "ipc/dispatcher.h"

namespace vantrel::commands {

// `sftp_connect`, `sftp_attach`, `sftp_detach`, `sftp_disconnect`, `sftp_list`, `sftp_mkdir`,
// `sftp_create_file`, `sftp_move`, `sftp_delete`, `sftp_read_file`, `sftp_read_file_base64`,
// `sftp_write_file`, `sftp_write_file_base64`, `sftp_upload`, `sftp_download`. They use the
// managed `sftp::SftpState` (and `ssh::SshState` for attaching).
void register_sftp_commands(ipc::Dispatcher&);

}
