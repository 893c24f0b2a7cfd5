#include "gui/page_painting.h"

#include <cstdlib>
#include <filesystem>

namespace vantrel::gui {

namespace {

bool has_gpu_device()
{
    std::error_code error;
    return !std::filesystem::is_empty("/dev/dri", error) && !error;
}

}

// Without a GPU device, WebKit's GL is Mesa's software rasteriser, and Skia's GPU painting
// threads running on it have crashed the web process (a segfault in swrast_dri). Skia's own CPU
// painting has no such layer. A choice made in the environment is kept.
void choose_page_painting()
{
    if (!has_gpu_device())
        setenv("WEBKIT_SKIA_ENABLE_CPU_RENDERING", "1", 0);
}

}
