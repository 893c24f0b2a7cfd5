/*
 * Keeps one process-wide log behind a single mutex. The public functions that use the shared state
 * take the lock, and the helpers given a LogFile rely on their caller holding it. A write checks
 * the tracked size and may rotate the file first, while reading opens the files again by path.
 * Entries are dropped until a folder has been opened.
 */
#include "base/app_log.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <deque>
#include <fstream>
#include <mutex>
#include <system_error>

namespace vantrel {

namespace {

struct LogFile {
    std::mutex mutex;
    std::optional<std::filesystem::path> path;
    // Null while nothing is open, including after a rotation that could not reopen the file; path
    // then stays set, so the tail can still be read.
    std::FILE* file { nullptr };
    // Bytes in the current file, tracked here so that an entry needs no file system query.
    std::size_t size { 0 };
    std::size_t limit { kLogFileLimit };
};

LogFile& log_file()
{
    // Created on first use; the language makes that initialization thread-safe.
    static LogFile instance;
    return instance;
}

std::filesystem::path rotated_path(std::filesystem::path const& path) { return path.string() + ".1"; }

char const* level_tag(LogLevel level)
{
    switch (level) {
    case LogLevel::Error:
        return "[ERROR]";
    case LogLevel::Warn:
        return "[WARN]";
    case LogLevel::Info:
        return "[INFO]";
    case LogLevel::Debug:
        return "[DEBUG]";
    }
    return "[INFO]";
}

std::string utc_now()
{
    auto const now = std::chrono::system_clock::now();
    auto const seconds = std::chrono::system_clock::to_time_t(now);
    // Taken from the same instant as the seconds, so the two parts of the stamp cannot disagree.
    auto const millis = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm parts {};
    gmtime_r(&seconds, &parts);
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", parts.tm_year + 1900, parts.tm_mon + 1,
        parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec, static_cast<int>(millis));
    return text;
}

// One entry is one line: control characters (a multi-line stack, a stray escape) become spaces.
std::string one_line(std::string_view message)
{
    std::string line(message);
    // The cast matters where char is signed: UTF-8 bytes from 0x80 up would be negative, count as
    // below 0x20 and be blanked.
    for (char& c : line)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            c = ' ';
    return line;
}

void open_for_append(LogFile& log)
{
    // file is null when this fails, so callers check it afterwards. Appending keeps existing
    // content, hence the size is read from disk.
    log.file = std::fopen(log.path->c_str(), "a");
    std::error_code error;
    auto const size = std::filesystem::file_size(*log.path, error);
    log.size = error ? 0 : static_cast<std::size_t>(size);
}

void rotate(LogFile& log)
{
    // Needs an open file. If the rename fails, the log is removed instead, giving up its entries
    // rather than letting it grow.
    std::fclose(log.file);
    std::error_code error;
    std::filesystem::rename(*log.path, rotated_path(*log.path), error);
    if (error)
        std::filesystem::remove(*log.path, error);
    open_for_append(log);
}

// Slides a window over the lines. The deque carries over between calls: with count 3, five rotated
// lines and two current ones leave the last rotated line and both current ones. A missing file
// adds nothing.
void read_lines(std::filesystem::path const& path, std::deque<std::string>& lines, std::size_t count)
{
    std::ifstream file(path);
    for (std::string line; std::getline(file, line);) {
        lines.push_back(std::move(line));
        if (lines.size() > count)
            lines.pop_front();
    }
}

}

Result<Unit> open_app_log(std::filesystem::path const& folder, std::size_t limit)
{
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error)
        return fail("create log folder: " + error.message());
    auto& log = log_file();
    std::lock_guard lock(log.mutex);
    // Opening again replaces the earlier log, so its handle is closed first.
    if (log.file)
        std::fclose(log.file);
    log.path = folder / "vantrel.log";
    log.limit = limit;
    open_for_append(log);
    if (!log.file) {
        log.path.reset();
        return fail("open log file: " + std::string(std::strerror(errno)));
    }
    return Unit {};
}

void close_app_log()
{
    auto& log = log_file();
    std::lock_guard lock(log.mutex);
    if (log.file)
        std::fclose(log.file);
    log.file = nullptr;
    log.path.reset();
}

void log_line(LogLevel level, std::string_view message)
{
    auto& log = log_file();
    std::lock_guard lock(log.mutex);
    if (!log.file)
        return;
    std::string const line = utc_now() + " " + level_tag(level) + " " + one_line(message) + "\n";
    // With a limit of 100 and 90 bytes written, a 10-byte line still fits and an 11-byte line
    // rotates. An empty file never rotates, so a line longer than the limit is written whole.
    if (log.size > 0 && log.size + line.size() > log.limit) {
        rotate(log);
        if (!log.file)
            return;
    }
    if (std::fwrite(line.data(), 1, line.size(), log.file) == line.size())
        log.size += line.size();
    // Flushing each entry lets read_app_log_tail, which opens the file separately, see it, and
    // keeps it if the process then crashes.
    std::fflush(log.file);
}

std::optional<std::filesystem::path> app_log_path()
{
    auto& log = log_file();
    std::lock_guard lock(log.mutex);
    return log.path;
}

std::vector<std::string> read_app_log_tail(std::size_t count)
{
    auto& log = log_file();
    std::lock_guard lock(log.mutex);
    if (!log.path || count == 0)
        return {};
    std::deque<std::string> lines;
    // The rotated file holds the older lines, so it must be read first.
    read_lines(rotated_path(*log.path), lines, count);
    read_lines(*log.path, lines, count);
    return { std::make_move_iterator(lines.begin()), std::make_move_iterator(lines.end()) };
}

std::optional<LogLevel> parse_log_level(std::string_view name)
{
    if (name == "error")
        return LogLevel::Error;
    if (name == "warn")
        return LogLevel::Warn;
    if (name == "info")
        return LogLevel::Info;
    if (name == "debug")
        return LogLevel::Debug;
    return std::nullopt;
}

}
