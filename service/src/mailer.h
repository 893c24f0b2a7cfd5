#pragma once

#include <mutex>
#include <string>

namespace vantrel::service {

class SqlConnection;
class Clock;

struct Mail {
    std::string recipient;
    std::string subject;
    std::string body;
};

// Outgoing mail goes to the outbox: a table row, written inside the transaction that caused
// the mail, and one JSON line in the outbox file once that transaction has committed.
class Mailer {
public:
    Mailer(std::string outbox_path, Clock const& clock);

    void record(SqlConnection& connection, Mail const& mail);
    void deliver(Mail const& mail);

private:
    std::string m_outbox_path;
    Clock const& m_clock;
    std::mutex m_file_mutex;
};

Mail verification_mail(std::string const& recipient, std::string const& code);

}
