/*
 * Writes each outgoing mail twice: record() adds a row through the caller's connection, and
 * deliver() appends a line to a file. Neither one calls the other, so the caller keeps them in
 * order.
 */
#include "mailer.h"

#include "clock.h"
#include "crypto.h"
#include "storage/sql.h"

#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>

namespace vantrel::service {

Mailer::Mailer(std::string outbox_path, Clock const& clock)
    : m_outbox_path(std::move(outbox_path))
    , m_clock(clock)
{
}

void Mailer::record(SqlConnection& connection, Mail const& mail)
{
    connection.query("INSERT INTO outbox (id, recipient, subject, body, created_at) VALUES ($1, $2, $3, $4, $5)",
        { random_hex(16), mail.recipient, mail.subject, mail.body, m_clock.now_ms() });
}

void Mailer::deliver(Mail const& mail)
{
    // No path means no file; the table row is then the only copy.
    if (m_outbox_path.empty())
        return;
    // JSON escapes line breaks inside the body, so one mail stays on one line.
    auto line = nlohmann::json { { "to", mail.recipient }, { "subject", mail.subject }, { "body", mail.body }, { "ts", m_clock.now_ms() } }.dump() + "\n";
    std::lock_guard lock(m_file_mutex);
    // The file is opened anew for each mail, and one created here is readable by its owner alone.
    // Failure to open is logged and not thrown, since the caller's transaction is already over.
    int descriptor = ::open(m_outbox_path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (descriptor < 0) {
        std::cerr << "outbox: cannot open " << m_outbox_path << ": " << std::strerror(errno) << "\n";
        return;
    }
    if (::write(descriptor, line.data(), line.size()) != static_cast<ssize_t>(line.size()))
        std::cerr << "outbox: cannot write " << m_outbox_path << ": " << std::strerror(errno) << "\n";
    ::close(descriptor);
}

// The 15 minutes are only text. The real expiry comes from the EmailCode the store saves, so the
// two have to change together.
Mail verification_mail(std::string const& recipient, std::string const& code)
{
    return Mail {
        recipient,
        "Your Vantrel verification code",
        "Your verification code is " + code + ". It expires in 15 minutes.",
    };
}

}
