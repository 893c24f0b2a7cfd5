#pragma once

// The application's log file: one line per entry, "<UTC time> [LEVEL] <message>", appended to
// "vantrel.log" in the folder given at start. When the file would pass its size limit it becomes
// "vantrel.log.1" (replacing the older one) and a new file begins, so the two stay bounded.
// Callers log what happened, never a secret (password, passphrase, key, token).

#include "base/result.h"

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel {

enum class LogLevel {
    Error,
    Warn,
    Info,
    Debug,
};

inline constexpr std::size_t kLogFileLimit = 1024 * 1024;

// Starts logging into `folder` (created when missing). Until then, and when this fails, entries
// go nowhere.
Result<Unit> open_app_log(std::filesystem::path const& folder, std::size_t limit = kLogFileLimit);
void close_app_log();

void log_line(LogLevel level, std::string_view message);
inline void log_error(std::string_view message) { log_line(LogLevel::Error, message); }
inline void log_warn(std::string_view message) { log_line(LogLevel::Warn, message); }
inline void log_info(std::string_view message) { log_line(LogLevel::Info, message); }
inline void log_debug(std::string_view message) { log_line(LogLevel::Debug, message); }

// The current log file, or none before logging started.
std::optional<std::filesystem::path> app_log_path();

// The last `count` lines of the log, oldest first, the rotated file's included.
std::vector<std::string> read_app_log_tail(std::size_t count);

// The level named by a page's report ("error", "warn", "info", "debug"), or none.
std::optional<LogLevel> parse_log_level(std::string_view name);

}
