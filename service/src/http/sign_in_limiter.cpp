/*
 * Joins two sliding-window limiters, and a sign-in must pass both of them.
 */
#include "http/sign_in_limiter.h"

namespace vantrel::service {

SignInLimiter::SignInLimiter(Clock const& clock, std::size_t per_address, std::size_t per_name, std::chrono::milliseconds window)
    : m_per_address(clock, per_address, window)
    , m_per_name(clock, per_name, window)
{
}

std::string SignInLimiter::address_key(std::string const& name, std::string const& address)
{
    // An address holds no blank, so the pair reads one way only.
    return name + " " + address;
}

// Only asks and adds nothing to either count. Attempts count once the caller reports them through
// record_failure(), which must use the same spelling of the name.
bool SignInLimiter::allowed(std::string const& name, std::string const& address)
{
    return m_per_address.allowed(address_key(name, address)) && m_per_name.allowed(name);
}

void SignInLimiter::record_failure(std::string const& name, std::string const& address)
{
    m_per_address.record(address_key(name, address));
    m_per_name.record(name);
}

}
