#pragma once

#include "base/json.h"

#include <jsc/jsc.h>

namespace vantrel::gui {

// The page's value of a reply, made in `context` (main thread only). A reply is handed over as
// JSON text, except much text (a file's, a batch of terminal output): its strings become JS
// strings directly, which spares writing, copying and parsing megabytes of escaped text.
JSCValue* js_value_of(JSCContext* context, Json const& value);

}
