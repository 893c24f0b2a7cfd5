/*
 * Only a result without a value becomes an error; otherwise `code` goes out beside the output,
 * whatever it is.
 */
#include "commands/exec_reply.h"

#include "ipc/reply.h"

namespace vantrel::commands {

Json exec_reply(ssh::ExecResult const& result)
{
    if (!result)
        return ipc::err(result.error());
    auto const& output = result.value();
    return Json { { "stdout", output.standard_output }, { "stderr", output.standard_error }, { "code", output.code } };
}

}
