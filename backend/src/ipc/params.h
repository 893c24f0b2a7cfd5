#pragma once

// The parameters a command declares at its registration: what the page may send it, and the
// only keys its body may read.

#include "base/json.h"

#include <string>
#include <vector>

namespace vantrel::ipc {

struct Param {
    std::string key;
    bool required { true };
    // A record's fields by their keys; a plain value, a list or a channel has none.
    bool record { false };
    std::vector<Param> fields {};
};

using Params = std::vector<Param>;

// [{key, required, fields?}], `fields` only for a record.
Json params_to_json(Params const&);

}
