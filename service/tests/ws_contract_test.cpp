// The collaboration WebSocket as the app speaks it: handshake, limits, rooms and the rules of
// who may send what.

#include "service_fixture.h"
#include "test_clients.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>

using namespace vantrel::service;
using namespace vantrel::service::testing;
using nlohmann::json;

namespace {

// Tightens two limits so that tests reach them quickly: a third socket exceeds the connection cap,
// and a burst of over 40 frames exceeds the rate. The other limits stay as test_limits() sets
// them.
ServiceLimits ws_limits()
{
    auto limits = test_limits();
    limits.connections_per_account = 2;
    limits.frames_per_second = 40;
    return limits;
}

// Runs each test once per database kind. GoogleTest builds a new fixture object for every run, so
// the accounts and rooms of one test do not come from another.
class WsContract : public ::testing::TestWithParam<DatabaseKind> {
protected:
    WsContract()
        : service(GetParam(), ws_limits())
        , client(service.port())
    {
    }

    // Registers with register_user's default password, which the password test has to repeat
    // literally. Names must differ within a test, since the e-mail address is derived from them.
    std::string sign_up(std::string const& name) { return register_user(client, name + "@example.com", name)["token"]; }

    std::unique_ptr<WsClient> connect(std::string const& token)
    {
        auto socket = std::make_unique<WsClient>(service.port());
        socket->authenticate(token);
        return socket;
    }

    // A host with a room and one guest in it; answers the room code.
    std::string open_room(WsClient& host, WsClient& guest)
    {
        // Waits for the replies on both sides, so on return the guest is in the room and the
        // host's queue has been read up to the snapshot request. Tests that look at the host's
        // very next frame rely on that.
        host.send({ { "type", "create" }, { "kind", "terminal" }, { "title", "build box" } });
        auto created = host.next_of_type("created");
        EXPECT_TRUE(created);
        auto code = (*created)["code"].get<std::string>();
        guest.send({ { "type", "join" }, { "code", code } });
        EXPECT_TRUE(guest.next_of_type("joined"));
        EXPECT_TRUE(host.next_of_type("request-snapshot"));
        return code;
    }

    // Declared before the client, because members are initialised in this order and the client
    // needs the service's port.
    TestService service;
    HttpClient client;
};

TEST_P(WsContract, TheFirstFrameMustAuthenticate)
{
    // Sends nothing at all: the service itself has to give up on the socket within the 10 seconds
    // that wait_closed allows by default.
    WsClient silent(service.port());
    auto closed = silent.wait_closed();
    ASSERT_TRUE(closed);
    EXPECT_EQ(closed->code, 4000);

    WsClient wrong_first(service.port());
    wrong_first.send({ { "type", "join" }, { "code", "ABCDEF" } });
    ASSERT_TRUE(wrong_first.wait_closed());
    EXPECT_EQ(wrong_first.wait_closed()->code, 4000);

    WsClient bad_token(service.port());
    bad_token.send({ { "type", "auth" }, { "token", "forged" } });
    ASSERT_TRUE(bad_token.wait_closed());
    // The close record is kept, so these further calls return at once. A refused token gets 4001,
    // apart from the 4000 for a missing or wrong first frame.
    EXPECT_EQ(bad_token.wait_closed()->code, 4001);
    EXPECT_EQ(bad_token.wait_closed()->reason, "token_revoked");

    auto token = sign_up("ann");
    // Connects without the /account-api prefix, so this also checks that the service answers on
    // the short path. next() is used because "ready" must be the first frame.
    WsClient good(service.port(), "/ws");
    good.send({ { "type", "auth" }, { "token", token } });
    auto ready = good.next();
    ASSERT_TRUE(ready);
    EXPECT_EQ((*ready)["type"], "ready");
    EXPECT_EQ((*ready)["username"], "ann");
    EXPECT_TRUE((*ready)["connId"].is_string());
}

TEST_P(WsContract, AnAccountHasAtMostItsCapOfConnections)
{
    auto token = sign_up("bob");
    // Both sockets are held in variables to stay open until the test ends; a discarded one would
    // close and free its place under the cap of 2. The third still completes its handshake and is
    // refused after its auth frame.
    auto first = connect(token);
    auto second = connect(token);
    WsClient third(service.port());
    third.send({ { "type", "auth" }, { "token", token } });
    auto closed = third.wait_closed();
    ASSERT_TRUE(closed);
    EXPECT_EQ(closed->code, 4008);
    EXPECT_EQ(closed->reason, "too_many_connections");
}

TEST_P(WsContract, JoinWithABadCodeIsRefusedAndAGoodCodeJoins)
{
    auto host = connect(sign_up("hana"));
    auto guest = connect(sign_up("gus"));
    host->send({ { "type", "create" }, { "kind", "workspace" }, { "title", "prod" } });
    auto created = host->next_of_type("created");
    ASSERT_TRUE(created);
    auto code = (*created)["code"].get<std::string>();
    EXPECT_EQ(code.size(), 6u);
    // Layout and chat are sent before the guest joins, so the guest can know them only from the
    // "joined" frame checked below.
    host->send({ { "type", "layout" }, { "payload", { { "tree", { { "type", "leaf" }, { "paneId", "p1" } } } } } });
    host->send({ { "type", "chat" }, { "text", "  hello  " } });
    // The echo also shows that the service has handled the chat, and the layout sent before it,
    // ahead of the guest's join. Frames of different connections have no order among themselves.
    auto echo = host->next_of_type("chat");
    ASSERT_TRUE(echo);
    EXPECT_EQ((*echo)["text"], "hello");
    EXPECT_EQ((*echo)["from"], "hana");

    guest->send({ { "type", "join" }, { "code", "ZZZZZZ" } });
    auto refused = guest->next_of_type("error");
    ASSERT_TRUE(refused);
    EXPECT_EQ((*refused)["context"], "join");
    EXPECT_TRUE((*refused)["message"].is_string());

    std::string lower = code;
    for (auto& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // Codes are matched without regard to case or surrounding spaces: for a room ABCDEF this sends
    // " abcdef ", and the reply must carry the code as it was created. The earlier refusal must
    // have left the connection usable.
    guest->send({ { "type", "join" }, { "code", " " + lower + " " } });
    auto joined = guest->next_of_type("joined");
    ASSERT_TRUE(joined);
    EXPECT_EQ((*joined)["code"], code);
    EXPECT_EQ((*joined)["host"], "hana");
    EXPECT_EQ((*joined)["kind"], "workspace");
    EXPECT_EQ((*joined)["members"].size(), 2u);
    EXPECT_EQ((*joined)["chat"][0]["text"], "hello");
    EXPECT_EQ((*joined)["layout"]["tree"]["paneId"], "p1");

    // Presence is read before the snapshot request because next_of_type discards what it skips.
    // The guest is the second member, starts without the right to write, and is the one the
    // snapshot is asked for.
    auto presence = host->next_of_type("presence");
    ASSERT_TRUE(presence);
    EXPECT_EQ((*presence)["members"][1]["username"], "gus");
    EXPECT_EQ((*presence)["members"][1]["role"], "guest");
    EXPECT_EQ((*presence)["members"][1]["canWrite"], false);
    auto snapshot_request = host->next_of_type("request-snapshot");
    ASSERT_TRUE(snapshot_request);
    EXPECT_EQ((*snapshot_request)["forConnId"], (*presence)["members"][1]["connId"]);
}

TEST_P(WsContract, GuestsReachTheHostOnlyWithTheirGrantAndFromIsStamped)
{
    auto host_token = sign_up("hal");
    auto guest_token = sign_up("gia");
    auto host = std::make_unique<WsClient>(service.port());
    // Authenticates directly instead of through connect(), because the connection ids from the
    // "ready" frames are needed to check who a frame claims to be from.
    auto host_id = host->authenticate(host_token)["connId"].get<std::string>();
    auto guest = std::make_unique<WsClient>(service.port());
    auto guest_id = guest->authenticate(guest_token)["connId"].get<std::string>();
    open_room(*host, *guest);

    // Without a grant: a forged host frame and keystrokes reach nobody; the chat after them
    // arrives first, and frames of one connection keep their order.
    guest->send({ { "type", "data" }, { "stream", "p1" }, { "payload", "forged" }, { "from", host_id } });
    guest->send({ { "type", "input" }, { "stream", "p1" }, { "payload", "rm -rf /\n" } });
    guest->send({ { "type", "sftp-rpc" }, { "op", "list" }, { "reqId", "rpc-1" }, { "stream", "p1" }, { "args", json::object() } });
    guest->send({ { "type", "chat" }, { "text", "marker" } });
    // Reads with next(), not next_of_type, which would silently skip a forged frame that got
    // through.
    auto first_at_host = host->next();
    ASSERT_TRUE(first_at_host);
    EXPECT_EQ((*first_at_host)["type"], "chat") << first_at_host->dump();
    // Unlike the dropped frames, a refused sftp-rpc gets an answer with its reqId, so the caller
    // can match it to its request.
    auto not_permitted = guest->next_of_type("sftp-rpc-result");
    ASSERT_TRUE(not_permitted);
    EXPECT_EQ((*not_permitted)["error"], "Not permitted");
    EXPECT_EQ((*not_permitted)["reqId"], "rpc-1");

    host->send({ { "type", "grant" }, { "connId", guest_id }, { "canWrite", true } });
    // Waiting for this frame makes sure the grant is in force before the guest types; the two
    // connections are not ordered with each other.
    auto changed = guest->next_of_type("write-changed");
    ASSERT_TRUE(changed);
    EXPECT_EQ((*changed)["canWrite"], true);
    // The guest claims the host's id here, and the host claims a made-up one further down. In both
    // cases the receiver must see the sender's real connection id.
    guest->send({ { "type", "input" }, { "stream", "p1" }, { "payload", "ls\n" }, { "from", host_id } });
    auto input = host->next_of_type("input");
    ASSERT_TRUE(input);
    EXPECT_EQ((*input)["payload"], "ls\n");
    EXPECT_EQ((*input)["from"], guest_id);

    host->send({ { "type", "data" }, { "stream", "p1" }, { "payload", "output" }, { "from", "someone-else" } });
    auto data = guest->next_of_type("data");
    ASSERT_TRUE(data);
    EXPECT_EQ((*data)["payload"], "output");
    EXPECT_EQ((*data)["from"], host_id);

    // Host-only frames from a guest with a grant still go nowhere.
    guest->send({ { "type", "layout" }, { "payload", json::object() } });
    // Gives the host a frame to read, so that next() need not wait out its time-out when the
    // layout is dropped.
    guest->send({ { "type", "chat" }, { "text", "second marker" } });
    auto next_at_host = host->next();
    ASSERT_TRUE(next_at_host);
    EXPECT_NE((*next_at_host)["type"], "layout");
}

TEST_P(WsContract, AFrameOver512KBIsDroppedAndTheConnectionLives)
{
    auto host = connect(sign_up("hugo"));
    auto guest = connect(sign_up("gwen"));
    open_room(*host, *guest);
    // The payload alone is 600 * 1024 = 614400 bytes, over the limit of 512 * 1024 = 524288. The
    // small frame after it must be the first data the guest sees, which shows both the drop and
    // the living connection.
    host->send({ { "type", "data" }, { "stream", "p1" }, { "payload", std::string(600 * 1024, 'x') } });
    host->send({ { "type", "data" }, { "stream", "p1" }, { "payload", "small" } });
    auto data = guest->next_of_type("data");
    ASSERT_TRUE(data);
    EXPECT_EQ((*data)["payload"], "small");
    auto notice = host->next_of_type("error");
    ASSERT_TRUE(notice);
    EXPECT_EQ((*notice)["context"], "frame_too_large");
}

TEST_P(WsContract, FramesOverThePerSecondLimitAreDropped)
{
    auto host = connect(sign_up("hedy"));
    auto guest = connect(sign_up("gil"));
    open_room(*host, *guest);
    auto limit = ws_limits().frames_per_second;
    // A burst of three seconds' worth takes a few milliseconds: it may straddle one boundary of
    // the one-second windows, never two.
    for (std::size_t i = 0; i < 3 * limit; ++i)
        host->send({ { "type", "data" }, { "stream", "p1" }, { "payload", std::to_string(i) } });
    ASSERT_TRUE(host->next_of_type("error"));
    // Counts the numbered frames that reach the guest; the "end" markers are left out.
    std::size_t received = 0;
    // Once a new second begins a marker passes; until then it is dropped like the rest.
    for (int attempt = 0; attempt < 50; ++attempt) {
        host->send({ { "type", "data" }, { "stream", "p1" }, { "payload", "end" } });
        bool ended = false;
        // Reads until the marker comes or the guest has been quiet for 100 ms, then sends another
        // marker. With 50 attempts the loop lasts about 5 seconds when no marker gets through,
        // enough for a new window to begin.
        while (auto frame = guest->next(std::chrono::milliseconds(100))) {
            if ((*frame)["payload"] == "end") {
                ended = true;
                break;
            }
            ++received;
        }
        if (ended)
            break;
    }
    // With a limit of 40, the burst is 120 frames. One window lets at most 40 through, and two
    // windows at most 80, so a count above 80 would mean the limit is not kept.
    EXPECT_GE(received, limit);
    EXPECT_LE(received, 2 * limit);
}

TEST_P(WsContract, RoomsEndAfter24HoursAndWhenTheHostDrops)
{
    auto host = connect(sign_up("hank"));
    auto guest = connect(sign_up("gale"));
    open_room(*host, *guest);
    // Moves the service's test clock instead of waiting. The sockets must outlive the room, since
    // the same two open another one below.
    service.clock().advance(std::chrono::hours(24));
    for (auto* socket : { host.get(), guest.get() }) {
        auto closed = socket->next_of_type("room-closed");
        ASSERT_TRUE(closed);
        EXPECT_EQ((*closed)["reason"], "session_expired");
    }

    open_room(*host, *guest);
    // Destroying the client closes the TCP socket without a WebSocket close handshake, as when the
    // host's connection drops.
    host.reset();
    auto closed = guest->next_of_type("room-closed");
    ASSERT_TRUE(closed);
    EXPECT_TRUE((*closed)["reason"].is_string());
}

TEST_P(WsContract, InvitesReachTheInviteeByUserName)
{
    auto host = connect(sign_up("hope"));
    auto guest = connect(sign_up("gray"));
    host->send({ { "type", "create" }, { "kind", "sftp" }, { "title", "files" } });
    // value() throws when no frame came, which ends the test here instead of going on without a
    // code.
    auto code = host->next_of_type("created").value()["code"];
    // Upper case and spaces are deliberate: the name must still find "gray", who is in no room and
    // is reached through the open socket.
    host->send({ { "type", "invite" }, { "username", " GRAY " } });
    auto invite = guest->next_of_type("invite");
    ASSERT_TRUE(invite);
    EXPECT_EQ((*invite)["code"], code);
    EXPECT_EQ((*invite)["from"], "hope");
    EXPECT_EQ((*invite)["kind"], "sftp");
}

TEST_P(WsContract, RevokedTokensCloseTheirSockets)
{
    auto first = sign_up("rex");
    // A login gives the same account a second token. Each token gets one socket, which just fits
    // the cap of two connections.
    auto second = client.request("POST", "/api/auth/login", json { { "emailOrUsername", "rex" }, { "password", "correct horse battery" } }).body["token"].get<std::string>();
    auto changer = connect(first);
    auto other_device = connect(second);
    // The change is made with the first token, so the socket of the second must close, while the
    // one that belongs to the caller stays usable.
    auto changed = client.request("PUT", "/api/auth/password",
        json { { "currentPassword", "correct horse battery" }, { "newPassword", "another secret" }, { "newKdfSalt", "ffeeddccbbaa99887766554433221100" },
            { "newBlob", "blob" } },
        first);
    ASSERT_EQ(changed.status, 200u);
    auto closed = other_device->wait_closed();
    ASSERT_TRUE(closed);
    EXPECT_EQ(closed->code, 4001);
    EXPECT_EQ(closed->reason, "token_revoked");
    changer->send({ { "type", "create" }, { "kind", "terminal" }, { "title", "still here" } });
    EXPECT_TRUE(changer->next_of_type("created"));

    // The kept socket now belongs to the new token: signing that out closes it.
    client.request("POST", "/api/auth/logout", json::object(), changed.body["token"].get<std::string>());
    auto logged_out = changer->wait_closed();
    ASSERT_TRUE(logged_out);
    EXPECT_EQ(logged_out->code, 4001);
}

// The frames fixture that the app's own tests read too.
json frames_fixture()
{
    // The path is a macro that has to be defined when this is compiled. If the file cannot be
    // opened, parse() throws on the empty input and the test fails.
    std::ifstream in(VANTREL_COLLAB_FRAMES);
    return json::parse(in);
}

// A frame's members and their JSON kinds (numbers as one kind): what a reader of it relies on.
std::map<std::string, json::value_t> member_kinds(json const& frame)
{
    std::map<std::string, json::value_t> kinds;
    // Looks at top-level members only. The parser stores 3 and 3.5 as different number types, so
    // both are recorded as number_float to compare equal.
    for (auto const& [name, value] : frame.items())
        kinds[name] = value.is_number() ? json::value_t::number_float : value.type();
    return kinds;
}

// Throws when the frame does not come, which ends the test; ASSERT macros cannot be used in a
// function that returns a value.
json arrival(WsClient& socket, std::string const& type)
{
    auto frame = socket.next_of_type(type);
    if (!frame)
        throw std::runtime_error("no " + type + " frame came");
    return *frame;
}

// The member sets must be equal, so a missing or an extra member fails. The fixture may hold
// several shapes of one type, and one match is enough.
bool fixture_has_shape_of(json const& fixture, json const& frame)
{
    for (auto const& known : fixture["server"]) {
        if (known["type"] == frame["type"] && member_kinds(known) == member_kinds(frame))
            return true;
    }
    return false;
}

// Checks the fixture from both sides. Its client frames are sent through a live room and must
// arrive unchanged but for the ids; the frames the service makes itself are gathered in "made" and
// compared by shape at the end.
TEST_P(WsContract, TheAppsFramesCrossTheRoomAndTheServicesFramesHaveTheFixturesShape)
{
    auto fixture = frames_fixture();
    auto const frames_of = [&](std::string const& type) {
        std::vector<json> found;
        for (auto const& frame : fixture["client"]) {
            if (frame["type"] == type)
                found.push_back(frame);
        }
        return found;
    };
    std::vector<json> made;
    auto host_token = sign_up("fay");
    auto guest_token = sign_up("fin");
    auto host = std::make_unique<WsClient>(service.port());
    made.push_back(host->authenticate(host_token));
    auto host_id = made.back()["connId"].get<std::string>();
    auto guest = std::make_unique<WsClient>(service.port());
    made.push_back(guest->authenticate(guest_token));
    auto guest_id = made.back()["connId"].get<std::string>();

    // at(0) throws if the fixture has no frame of this type, where an index would be undefined
    // behaviour on the empty vector.
    host->send(frames_of("create").at(0));
    made.push_back(arrival(*host, "created"));
    // The code comes from the "created" frame just stored, so this join has to follow directly;
    // the service picks the code, and the fixture cannot know it.
    guest->send({ { "type", "join" }, { "code", made.back()["code"] } });
    made.push_back(arrival(*guest, "joined"));
    made.push_back(arrival(*host, "presence"));
    made.push_back(arrival(*host, "request-snapshot"));
    auto grant = frames_of("grant").at(0);
    grant["connId"] = guest_id;
    host->send(grant);
    made.push_back(arrival(*guest, "write-changed"));

    auto const relayed = [&](WsClient& sender, std::string const& sender_id, WsClient& receiver, std::string const& type) {
        for (auto frame : frames_of(type)) {
            // The loop works on copies, so the fixture's placeholder id can be replaced by the
            // live guest's; a frame for one connection has to name one that is in the room.
            if (frame.contains("forConnId"))
                frame["forConnId"] = guest_id;
            sender.send(frame);
            auto arrived = receiver.next_of_type(type);
            ASSERT_TRUE(arrived) << frame.dump();
            // Set after sending, to turn the sent frame into the expected one: the whole frame
            // must match, with the sender's id stamped on it.
            frame["from"] = sender_id;
            EXPECT_EQ(*arrived, frame);
        }
    };
    for (auto const* type : { "layout", "data", "snapshot", "sftp", "browser-url", "sftp-rpc-result" })
        relayed(*host, host_id, *guest, type);
    for (auto const* type : { "input", "switch-kind", "sftp-rpc", "browser-url" })
        relayed(*guest, guest_id, *host, type);

    for (auto const& chat : frames_of("chat")) {
        host->send(chat);
        made.push_back(arrival(*guest, "chat"));
    }
    host->send({ { "type", "invite" }, { "username", "fin" } });
    made.push_back(arrival(*guest, "invite"));
    grant["canWrite"] = false;
    host->send(grant);
    // Not kept, as this shape is already recorded, but waited for so that the right is gone before
    // the next request. The service then refuses it and writes the sftp-rpc-result itself, whereas
    // the earlier ones were relayed from the host.
    arrival(*guest, "write-changed");
    guest->send(frames_of("sftp-rpc").at(0));
    made.push_back(arrival(*guest, "sftp-rpc-result"));
    guest->send({ { "type", "join" }, { "code", "ZZZZZZ" } });
    made.push_back(arrival(*guest, "error"));
    // Comes last because it ends the room that the steps above need.
    service.clock().advance(std::chrono::hours(24));
    made.push_back(arrival(*guest, "room-closed"));

    for (auto const& frame : made)
        EXPECT_TRUE(fixture_has_shape_of(fixture, frame)) << "no frame of this shape in the fixture: " << frame.dump();
}

// GoogleTest allows only letters, digits and underscores in these suffixes, and they must differ.
// A kind whose name is not "SQLite" is called Postgres, so a third kind would need its own name
// here.
INSTANTIATE_TEST_SUITE_P(Databases, WsContract, ::testing::Values(DatabaseKind::Sqlite, DatabaseKind::Postgres),
    [](auto const& info) { return kind_name(info.param) == "SQLite" ? std::string("Sqlite") : std::string("Postgres"); });

}
