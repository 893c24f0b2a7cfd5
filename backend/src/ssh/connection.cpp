/*
 * Gives tasks an awaitable front to a ConnectionLoop, whose thread makes the libssh calls.
 * Authentication, key reading and channel opening are each handed over as a step that returns
 * nothing while libssh wants another call and a result once it is done, plus an abort handler for
 * when the loop ends or the operation is cancelled. What must survive between steps lives in
 * shared state captured by the closures.
 */
#include "ssh/connection.h"

#include "ssh/connection_loop.h"

#include <algorithm>

namespace vantrel::ssh {

namespace {

// Shared by the step and the abort handler of one channel opening. The slot is empty before the
// first step and again after success, when ownership has moved to the result.
struct OpenState {
    std::shared_ptr<ChannelSlot> slot;
};

}

Connection::Connection(std::shared_ptr<ConnectionLoop> loop)
    : m_loop(std::move(loop))
{
}

Connection::~Connection() = default;

asio::awaitable<Result<std::shared_ptr<Connection>>> Connection::establish(ConnectionSettings settings)
{
    // One deadline is fixed up front, so name lookup, TCP connect and key exchange share the limit
    // instead of each getting its own.
    auto const deadline = Clock::now() + connect_time_limit;
    CO_TRY(auto loop, ConnectionLoop::create(std::move(settings)));
    // Returns once the loop's thread has connected and checked the host key, or failed. On failure
    // the last reference to the loop goes, and its destructor joins the thread.
    CO_TRY_OK(co_await loop->start(deadline));
    // The constructor is private, so std::make_shared could not call it.
    co_return std::shared_ptr<Connection>(new Connection(std::move(loop)));
}

namespace {

using AuthStep = std::function<int(ssh_session)>;

// One request; libssh in non-blocking mode must be called again with the same arguments until
// it has the answer.
asio::awaitable<Result<AuthOutcome>> authenticate(ConnectionLoop& loop, AuthStep request)
{
    // Becomes true once libssh has answered "again", meaning the request is under way. It
    // separates a connection lost while waiting for the answer, a refusal, from one lost earlier,
    // an error.
    auto sent = std::make_shared<bool>(false);
    return loop.perform<Result<AuthOutcome>>(
        ConnectionLoop::no_lane,
        [request = std::move(request), sent](ConnectionLoop& loop) -> std::optional<Result<AuthOutcome>> {
            // A dropped session (keep-alive or inactivity limit) would answer "again" for good.
            if (!loop.is_open() && *sent)
                return AuthOutcome::Refused;
            if (!loop.is_open())
                return fail(loop.error_text());
            switch (request(loop.session())) {
            case SSH_AUTH_AGAIN:
                *sent = true;
                return std::nullopt;
            case SSH_AUTH_SUCCESS:
                return AuthOutcome::Accepted;
            case SSH_AUTH_DENIED:
            case SSH_AUTH_PARTIAL:
                // A partial success means the server wants a further method, which this single
                // attempt does not provide.
                return AuthOutcome::Refused;
            default:
                // The connection ending before the answer counts as a refusal.
                if (*sent && !ssh_is_connected(loop.session()))
                    return AuthOutcome::Refused;
                return fail(loop.error_text());
            }
        },
        [](ConnectionLoop&, std::string const& reason) -> Result<AuthOutcome> { return fail(reason); });
}

}

asio::awaitable<Result<AuthOutcome>> Connection::authenticate_password(std::string user, std::string password)
{
    // The closure owns both texts, so the pointers stay valid and the arguments identical over
    // repeated calls.
    return authenticate(*m_loop, [user = std::move(user), password = std::move(password)](ssh_session session) {
        return ssh_userauth_password(session, user.c_str(), password.c_str());
    });
}

asio::awaitable<Result<AuthOutcome>> Connection::authenticate_publickey(std::string user, PrivateKey key)
{
    // std::function needs a copyable closure, so the key moves into a shared pointer, which also
    // keeps it alive until the last retry.
    std::shared_ptr<std::remove_pointer_t<ssh_key>> shared_key(std::move(key));
    return authenticate(*m_loop, [user = std::move(user), shared_key](ssh_session session) {
        return ssh_userauth_publickey(session, user.c_str(), shared_key.get());
    });
}

asio::awaitable<Result<PrivateKey>> Connection::read_private_key(std::string path, std::optional<std::string> passphrase)
{
    return m_loop->perform<Result<PrivateKey>>(
        ConnectionLoop::no_lane,
        [path = std::move(path), passphrase = std::move(passphrase)](ConnectionLoop&) -> std::optional<Result<PrivateKey>> {
            // Always answers on its first step, so the loop's other work waits while the key is
            // read and decrypted.
            return load_private_key(path, passphrase);
        },
        [](ConnectionLoop&, std::string const& reason) -> Result<PrivateKey> { return fail(reason); });
}

asio::awaitable<Result<std::unique_ptr<SessionChannel>>> Connection::open_session_channel()
{
    auto state = std::make_shared<OpenState>();
    auto open = [state](ConnectionLoop& loop) -> std::optional<Result<std::shared_ptr<ChannelSlot>>> {
        if (!loop.is_open())
            return fail(loop.error_text());
        if (!state->slot) {
            // Only the first step creates the slot; later ones must pass the same channel back to
            // libssh. A slot without a channel was never registered with the loop, so it needs no
            // release.
            state->slot = loop.make_slot();
            if (!state->slot->channel)
                return fail(loop.error_text());
        }
        int rc = ssh_channel_open_session(state->slot->channel);
        if (rc == SSH_AGAIN)
            return std::nullopt;
        // Moving the slot out leaves the state empty, so nothing here can release a channel that
        // now belongs to the caller.
        if (rc == SSH_OK)
            return std::move(state->slot);
        // Taken before the release, whose libssh calls could replace the error.
        auto text = loop.error_text();
        loop.release_slot(state->slot);
        return fail(text);
    };
    // Runs on cancellation or when the loop ends; without it a half-opened channel would stay
    // registered with the loop.
    auto abandon = [state](ConnectionLoop& loop, std::string const& reason) -> Result<std::shared_ptr<ChannelSlot>> {
        if (state->slot)
            loop.release_slot(state->slot);
        return fail(reason);
    };
    CO_TRY(auto opened, co_await m_loop->perform<Result<std::shared_ptr<ChannelSlot>>>(ConnectionLoop::no_lane, std::move(open), std::move(abandon)));
    // The channel holds a reference to the connection, so the loop outlives it even if the caller
    // lets the connection go.
    co_return std::make_unique<SessionChannel>(shared_from_this(), std::move(opened));
}

void Connection::disconnect()
{
    // Dropping touches the session, so it must run on the loop's thread. Once the loop has
    // finished, the job is discarded, and a second drop does nothing.
    m_loop->post([](ConnectionLoop& loop) { loop.drop(); });
}

bool Connection::is_open() const
{
    return m_loop->is_open();
}

}
