#pragma once

// The reply of commands that only succeed or fail: {"ok": true} or {"error": text}.

#include "base/result.h"
#include "base/json.h"

#include <string>

namespace vantrel::ipc {

inline Json ok_reply()
{
    return Json { { "ok", true } };
}

inline Json err(std::string const& message)
{
    return Json { { "error", message } };
}

inline Json ok_or_err(Result<Unit> const& outcome)
{
    return outcome ? ok_reply() : err(outcome.error());
}

}
