#pragma once

namespace vantrel {

inline constexpr char kProductName[] = "Vantrel";
inline constexpr char kAppVersion[] = "1.1.2";
inline constexpr char kAppIdentifier[] = "com.vantrel.app";
// The lower-case name of our web-view host, as the liveness banner carries it.
inline constexpr char kWebViewHostName[] = "gtkwebview";

}
