#pragma once

#include "rate_limiter.h"

#include <chrono>
#include <string>

namespace vantrel::service {

class Clock;

// Failed sign-ins counted per account name and client address, so that a stranger's guesses
// lock only the stranger out, and per account name from anywhere, with a looser bound, so that
// guesses spread over many addresses still end.
class SignInLimiter {
public:
    SignInLimiter(Clock const& clock, std::size_t per_address, std::size_t per_name, std::chrono::milliseconds window);

    bool allowed(std::string const& name, std::string const& address);
    void record_failure(std::string const& name, std::string const& address);

private:
    static std::string address_key(std::string const& name, std::string const& address);

    RateLimiter m_per_address;
    RateLimiter m_per_name;
};

}
