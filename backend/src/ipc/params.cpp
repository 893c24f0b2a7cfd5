/*
 * Turns a declared parameter list into JSON, calling itself for records so that nested fields take
 * the same shape.
 */
#include "ipc/params.h"

namespace vantrel::ipc {

Json params_to_json(Params const& params)
{
    Json list = Json::array();
    for (auto const& param : params) {
        Json entry { { "key", param.key }, { "required", param.required } };
        if (param.record)
            entry["fields"] = params_to_json(param.fields);
        list.push_back(std::move(entry));
    }
    return list;
}

}
