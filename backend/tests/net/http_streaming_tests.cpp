// The response of a fetch as the page sees it: head first, body in pieces as they arrive,
// paused while unread, and stopped by a cancel.

#include "commands/http_commands.h"
#include "net/plugin_calls.h"
#include "net/test_http_server.h"
#include "net/transfer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <thread>

namespace vantrel::testing {
namespace {

using namespace std::chrono_literals;

// The handler writes no body until the gate opens, and the gate opens only after `send` has
// returned. A client that held the head back until some body came would get stuck here.
TEST(HttpStreaming, HeadArrivesBeforeTheBody)
{
    Gate body_allowed;
    TestHttpServer server([&](ServerConnection& connection) {
        connection.read_request();
        connection.write(response_head("201 Created",
            { { "Transfer-Encoding", "chunked" }, { "X-Test", "one" }, { "X-Test", "two" } }));
        if (body_allowed.wait())
            connection.write(chunk("hello") + chunk(""));
    });

    auto const rid = fetch(get_config(server.url("/head")));
    // The server holds the body back until the head has reached the page.
    auto head = send(rid);
    // Opened ahead of the assertions, because a failed ASSERT leaves the test at once and the
    // handler would still be waiting at the gate.
    body_allowed.open();
    ASSERT_TRUE(head.ok()) << head.error();
    EXPECT_EQ(head.value()["status"], 201);
    EXPECT_EQ(head.value()["statusText"], "Created");
    EXPECT_EQ(head.value()["url"], server.url("/head"));
    EXPECT_EQ(head.value()["rid"], rid);
    auto const headers = head.value()["headers"];
    std::vector<Json> test_headers;
    // Repeated headers must stay separate pairs in the order sent, not be joined into one value,
    // and keep the spelling the server used.
    std::copy_if(headers.begin(), headers.end(), std::back_inserter(test_headers), [](Json const& pair) { return pair[0] == "X-Test"; });
    EXPECT_EQ(Json(test_headers), Json::parse(R"([["X-Test", "one"], ["X-Test", "two"]])"));

    auto body = read_to_end(rid);
    EXPECT_EQ(body.failure, "");
    EXPECT_EQ(body.data, "hello");
}

// The server sends a piece only after the test has read the one before. A client that gathers
// pieces before handing them on would stall at the first gate, as no further data comes to fill
// its buffer.
TEST(HttpStreaming, EachPieceIsReadableBeforeTheNextIsSent)
{
    std::array<std::string, 3> const pieces { "data: {\"delta\":\"Hel\"}\n\n", "data: {\"delta\":\"lo\"}\n\n", "data: [DONE]\n\n" };
    std::array<Gate, 3> piece_read;
    TestHttpServer server([&](ServerConnection& connection) {
        connection.read_request();
        connection.write(response_head("200 OK", { { "Content-Type", "text/event-stream" }, { "Transfer-Encoding", "chunked" } }));
        for (std::size_t i = 0; i < pieces.size(); ++i) {
            connection.write(chunk(pieces[i]));
            if (!piece_read[i].wait())
                return;
        }
        connection.write(chunk(""));
    });

    auto const rid = fetch(get_config(server.url("/stream")));
    ASSERT_TRUE(send(rid).ok());
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        std::string received;
        // One chunk from the server may reach the page split over several replies, so they are
        // joined until the piece is complete. None of them may be marked done, since the closing
        // chunk has not been sent yet.
        while (received.size() < pieces[i].size()) {
            auto reply = read_body(rid);
            ASSERT_TRUE(reply.ok()) << reply.error();
            ASSERT_FALSE(reply.value()["done"].get<bool>());
            received += chunk_bytes(reply.value());
        }
        EXPECT_EQ(received, pieces[i]);
        piece_read[i].open();
    }
    // After the last piece only the closing chunk is left, so the rest of the body is empty.
    auto end = read_to_end(rid);
    EXPECT_EQ(end.failure, "");
    EXPECT_EQ(end.data, "");
}

// Repeats every 251 bytes, starting 0, 7, 14. As 65,536 is not a multiple of 251, neighbouring
// blocks of 64 KiB begin at different points of the pattern, and a lost or swapped block shows up
// as wrong bytes.
char pattern_byte(std::size_t position)
{
    return static_cast<char>(position * 7 % 251);
}

TEST(HttpStreaming, LargeBodyPausesWhileUnreadAndArrivesWhole)
{
    constexpr std::size_t body_size = 50 * 1024 * 1024;
    // Counts the bytes the server has managed to write. The handler stores it while the test polls
    // it, so it is atomic.
    std::atomic<std::size_t> sent { 0 };
    TestHttpServer server([&](ServerConnection& connection) {
        connection.read_request();
        connection.write(response_head("200 OK", { { "Content-Length", std::to_string(body_size) } }));
        std::string block(64 * 1024, '\0');
        for (std::size_t offset = 0; offset < body_size; offset += block.size()) {
            for (std::size_t i = 0; i < block.size(); ++i)
                block[i] = pattern_byte(offset + i);
            if (!connection.write(block))
                return;
            sent = offset + block.size();
        }
    });

    auto const rid = fetch(get_config(server.url("/large")));
    ASSERT_TRUE(send(rid).ok());
    // Nothing is read yet: the server gets stuck once the paused transfer and the socket
    // buffers are full, far short of the whole body.
    std::size_t last = 0;
    // Ends after five polls in a row without progress, about half a second, or after 100 polls,
    // about ten seconds, so a server that never stalls can't hold the test here for good.
    for (int quiet_polls = 0, polls = 0; quiet_polls < 5 && polls < 100; ++polls) {
        std::this_thread::sleep_for(100ms);
        quiet_polls = sent == last ? quiet_polls + 1 : 0;
        last = sent;
    }
    // The bound of 20 MiB leaves room for socket buffers of any usual size, yet lies well below
    // the 50 MiB that an unpaused transfer would take in.
    EXPECT_LT(sent.load(), 20u * 1024 * 1024);

    auto body = read_to_end(rid);
    EXPECT_EQ(body.failure, "");
    ASSERT_EQ(body.data.size(), body_size);
    // `body_size` stands for "no wrong byte" and also ends the loop at the first mismatch. A
    // failure then prints one position instead of two bodies of 50 MiB.
    std::size_t first_wrong = body_size;
    for (std::size_t i = 0; i < body_size && first_wrong == body_size; ++i) {
        if (body.data[i] != pattern_byte(i))
            first_wrong = i;
    }
    EXPECT_EQ(first_wrong, body_size);
    // The list of chunk sizes can't be empty here, as the full body size was asserted above;
    // `max_element` on an empty list must not be dereferenced.
    EXPECT_LE(*std::max_element(body.chunk_sizes.begin(), body.chunk_sizes.end()), net::max_chunk_size);
}

enum class CancelPoint {
    AwaitingHead,
    ReadingBody,
};

struct CancelCase {
    char const* name;
    // None: the page that made the request is gone, and every transfer with it.
    char const* command;
    CancelPoint point;
};

class HttpCancel : public ::testing::TestWithParam<CancelCase> { };

// Whatever the way of cancelling, three things must follow: the pending call settles with an
// error, the server sees its connection closed, and the id is unknown.
TEST_P(HttpCancel, StopsTheTransferAndFreesIt)
{
    auto const& param = GetParam();
    Gate request_arrived;
    std::promise<bool> closed_by_client;
    TestHttpServer server([&](ServerConnection& connection) {
        connection.read_request();
        request_arrived.open();
        if (param.point == CancelPoint::ReadingBody)
            connection.write(response_head("200 OK", { { "Transfer-Encoding", "chunked" } }) + chunk("first"));
        // The response never ends: only the client can end the connection.
        closed_by_client.set_value(connection.wait_closed(10s));
    });

    auto const rid = fetch(get_config(server.url("/endless")));
    std::future<Result<Json>> pending;
    if (param.point == CancelPoint::AwaitingHead) {
        pending = start_call("fetch_send", Json { { "rid", rid } });
        // Once the request has reached the server the send is surely under way, so the cancel
        // below meets a call that is waiting for the head.
        ASSERT_TRUE(request_arrived.wait());
    } else {
        ASSERT_TRUE(send(rid).ok());
        std::string first;
        // Takes all of "first" before the next read is started. That read then has nothing to
        // deliver and stays pending until the cancel.
        while (first.size() < 5) {
            auto reply = read_body(rid);
            ASSERT_TRUE(reply.ok()) << reply.error();
            first += chunk_bytes(reply.value());
        }
        EXPECT_EQ(first, "first");
        pending = start_call("fetch_read_body", Json { { "rid", rid } });
    }

    if (param.command) {
        auto cancelled = call(param.command, Json { { "rid", rid } });
        ASSERT_TRUE(cancelled.ok()) << cancelled.error();
        EXPECT_EQ(cancelled.value(), nullptr);
    } else {
        commands::cancel_http_transfers();
    }

    // The pending call settles: cancelled while it waited, or refused when the cancel freed
    // the id before the call looked it up.
    auto interrupted = wait_for(pending);
    ASSERT_FALSE(interrupted.ok());
    // The arrived request proves that the send had found its id, so only one error is possible.
    // Nothing gives such proof for the pending read, which may look up the id after the cancel has
    // freed it.
    if (param.point == CancelPoint::AwaitingHead)
        EXPECT_EQ(interrupted.error(), "request cancelled");
    else
        EXPECT_THAT(interrupted.error(), ::testing::AnyOf("request cancelled", "unknown resource id " + std::to_string(rid)));
    // Settling the page's call is not enough: the connection must really close, or the endless
    // response would go on in the background.
    EXPECT_TRUE(closed_by_client.get_future().get());

    auto gone = read_body(rid);
    ASSERT_FALSE(gone.ok());
    EXPECT_EQ(gone.error(), "unknown resource id " + std::to_string(rid));
    // Cancelling again is harmless.
    EXPECT_TRUE(call(param.command ? param.command : "fetch_cancel", Json { { "rid", rid } }).ok());
}

INSTANTIATE_TEST_SUITE_P(Points, HttpCancel,
    ::testing::Values(CancelCase { "RequestAwaitingHead", "fetch_cancel", CancelPoint::AwaitingHead },
        CancelCase { "BodyBeingRead", "fetch_cancel_body", CancelPoint::ReadingBody },
        CancelCase { "RequestWithBodyBeingRead", "fetch_cancel", CancelPoint::ReadingBody },
        CancelCase { "EveryTransferOfAPageThatIsGone", nullptr, CancelPoint::ReadingBody }),
    [](auto const& info) { return std::string(info.param.name); });

// The server announces 100 bytes, writes 10 and its handler returns, so 90 are outstanding when
// the connection ends. The 10 that came are delivered first, then the error, and reading that
// error frees the id.
TEST(HttpStreaming, BodyCutShortDeliversWhatCameThenTheError)
{
    TestHttpServer server([](ServerConnection& connection) {
        connection.read_request();
        connection.write(response_head("200 OK", { { "Content-Length", "100" } }) + "0123456789");
    });

    auto const rid = fetch(get_config(server.url("/short")));
    ASSERT_TRUE(send(rid).ok());
    auto body = read_to_end(rid);
    EXPECT_EQ(body.data, "0123456789");
    EXPECT_EQ(body.failure, "transfer closed with 90 bytes remaining to read");
    EXPECT_EQ(read_body(rid).error(), "unknown resource id " + std::to_string(rid));
}

TEST(HttpStreaming, EmptyBodyEndsAtOnceAndFreesTheId)
{
    TestHttpServer server([](ServerConnection& connection) {
        connection.read_request();
        connection.write(response_head("204 No Content", {}));
    });

    auto const rid = fetch(get_config(server.url("/empty")));
    auto head = send(rid);
    ASSERT_TRUE(head.ok()) << head.error();
    EXPECT_EQ(head.value()["status"], 204);
    // The first read already says done, with empty data. That reply also frees the id, so a second
    // read finds it unknown.
    auto reply = read_body(rid);
    ASSERT_TRUE(reply.ok()) << reply.error();
    EXPECT_EQ(reply.value(), Json::parse(R"({"data": "", "done": true})"));
    EXPECT_EQ(read_body(rid).error(), "unknown resource id " + std::to_string(rid));
}

}
}
