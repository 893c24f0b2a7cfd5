#pragma once

namespace vantrel::gui {

// Picks how the web views paint, before the first of them starts its web process.
void choose_page_painting();

}
