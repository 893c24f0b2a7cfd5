#include "app/run.h"

namespace vantrel {

// Only the executable links the generated asset tables.
int run()
{
    return run_with(build_app_context, assets::embedded_asset_tables());
}

}
