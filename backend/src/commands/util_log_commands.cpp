/*
 * Registers the commands through which the page reads and writes the application log. Paths and
 * lines read back pass through to_utf8_lossy before they enter JSON, and a page report is checked
 * for its level and cut to size before log_line gets it.
 */
#include "commands/util_log_commands.h"

#include "base/app_log.h"
#include "base/utf8.h"

#include <algorithm>

namespace vantrel::commands {

namespace {

// Enough for the Logs tab; a larger ask reads no further.
constexpr std::size_t kMaxLogLines = 5000;
// A page report with a long stack is cut, so one report cannot flood the bounded file.
constexpr std::size_t kMaxReportBytes = 4000;

}

void register_log_commands(ipc::Dispatcher& dispatcher)
{
    dispatcher.add_sync("util_log_path", {}, [](ipc::CommandCall&) -> Result<Json> {
        auto path = app_log_path();
        return path ? Json(to_utf8_lossy(path->native())) : Json(nullptr);
    });
    dispatcher.add_sync("util_logs", { ipc::param<std::uint32_t>("count") }, [](ipc::CommandCall& call) -> Result<Json> {
        // A count of 20000 becomes 5000, and 50 stays 50.
        auto const count = std::min<std::size_t>(call.args.get<std::uint32_t>("count"), kMaxLogLines);
        std::vector<std::string> lines;
        for (auto& line : read_app_log_tail(count))
            lines.push_back(to_utf8_lossy(line));
        return Json(std::move(lines));
    });
    dispatcher.add_sync("util_log", { ipc::param<std::string>("level"), ipc::param<std::string>("message"), ipc::param<std::optional<std::string>>("data") }, [](ipc::CommandCall& call) -> Result<Json> {
        auto const name = call.args.get<std::string>("level");
        auto const level = parse_log_level(name);
        if (!level)
            return fail("unknown log level: " + name);
        auto report = "page: " + call.args.get<std::string>("message");
        if (auto data = call.args.get<std::optional<std::string>>("data"))
            report += " " + *data;
        // The limit counts the "page: " prefix and the data too. The cut can fall inside a
        // multi-byte character, so the piece is converted again before the mark goes on, beyond
        // the 4000 bytes.
        if (report.size() > kMaxReportBytes)
            report = to_utf8_lossy(report.substr(0, kMaxReportBytes)) + "…";
        log_line(*level, report);
        return Json(nullptr);
    });
}

}
