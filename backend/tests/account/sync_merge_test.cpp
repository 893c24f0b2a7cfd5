// The merge after a version conflict, against the payload both sides last had in common.

#include "account/sync_data.h"

#include <gtest/gtest.h>

using namespace vantrel;

namespace {

// Entries with the same id are the same host; another name under that id counts as an edit.
Json synced_host(std::string const& id, std::string const& name)
{
    return Json { { "id", id }, { "name", name } };
}

// Builds all four sections, so a test names just the ones it is about and the others are empty on
// every side.
Json payload(Json hosts, Json creds = Json::object(), Json preferences = Json::object())
{
    return Json { { "aiKeys", Json::object() }, { "creds", std::move(creds) }, { "hosts", std::move(hosts) }, { "preferences", std::move(preferences) } };
}

// One row of the table: the last common payload's hosts, the two sides' hosts and the expected
// result. A null base stands for sides that have no common payload.
struct MergeCase {
    char const* name;
    Json base;
    Json local;
    Json remote;
    Json hosts;
};

class SyncMerge : public ::testing::TestWithParam<MergeCase> { };

TEST_P(SyncMerge, KeepsWhatEachSideChanged)
{
    auto const& c = GetParam();
    std::optional<Json> base;
    // A null becomes an absent base, not a payload with null hosts.
    if (!c.base.is_null())
        base = payload(c.base);
    // Arrays compare in order, so each case also fixes the position of the merged hosts.
    EXPECT_EQ(account::merge_payloads(payload(c.local), payload(c.remote), base)["hosts"], c.hosts);
}

// a, a2 and a3 share one id and are three states of the same host; b and c are separate hosts.
Json const a = synced_host("a", "a");
Json const a2 = synced_host("a", "a edited");
Json const a3 = synced_host("a", "a edited elsewhere");
Json const b = synced_host("b", "b");
Json const c = synced_host("c", "c");

// A side that left an entry as in the base yields to the side that changed it, and an edit
// outweighs a deletion. Local entries come first and those taken from the remote side follow: with
// base [a, b], local [b] and remote [a2, b], b stays in place and the edited a2 is appended,
// giving [b, a2]. If both sides edited the host, the local edit stays.
INSTANTIATE_TEST_SUITE_P(Hosts, SyncMerge,
    ::testing::Values(MergeCase { "DeletedHereUnchangedThere", Json::array({ a, b }), Json::array({ b }), Json::array({ a, b }), Json::array({ b }) },
        MergeCase { "UnchangedHereDeletedThere", Json::array({ a, b }), Json::array({ a, b }), Json::array({ b }), Json::array({ b }) },
        MergeCase { "DeletedHereEditedThere", Json::array({ a, b }), Json::array({ b }), Json::array({ a2, b }), Json::array({ b, a2 }) },
        MergeCase { "EditedHereDeletedThere", Json::array({ a, b }), Json::array({ a2, b }), Json::array({ b }), Json::array({ a2, b }) },
        MergeCase { "EditedOnBothSidesKeepsTheLocalEdit", Json::array({ a }), Json::array({ a2 }), Json::array({ a3 }), Json::array({ a2 }) },
        MergeCase { "EditedThereOnly", Json::array({ a }), Json::array({ a }), Json::array({ a3 }), Json::array({ a3 }) },
        MergeCase { "AddedOnBothSides", Json::array({ a }), Json::array({ a, b }), Json::array({ a, c }), Json::array({ a, b, c }) },
        MergeCase { "WithoutABaseEverythingIsNewAndTheLocalEntryWins", nullptr, Json::array({ a2 }), Json::array({ a3, b }), Json::array({ a2, b }) }),
    [](auto const& info) { return std::string(info.param.name); });

TEST(SyncMergeMembers, CredentialsAndPreferencesMergePerKeyAndAnOmittedPreferenceIsNoDeletion)
{
    // The state both sides start from; each difference below is a change by just one side.
    auto const base = payload(Json::array({ a, b }), Json { { "a", { { "password", "pa" } } }, { "b", { { "password", "pb" } } } },
        Json { { "vantrel.savedWorkspaces.v1", "[1]" }, { "vantrel.aiChatMode", "ask" }, { "vantrel.aiPanelWidth", "400" } });
    // Here: host a and its password deleted, the workspaces left out of the push, the width changed.
    auto const local = payload(Json::array({ b }), Json { { "b", { { "password", "pb" } } } }, Json { { "vantrel.aiChatMode", "ask" }, { "vantrel.aiPanelWidth", "500" } });
    // There: b's password changed, the chat mode changed.
    auto const remote = payload(Json::array({ a, b }), Json { { "a", { { "password", "pa" } } }, { "b", { { "password", "pb2" } } } },
        Json { { "vantrel.savedWorkspaces.v1", "[1]" }, { "vantrel.aiChatMode", "agent" }, { "vantrel.aiPanelWidth", "400" } });
    auto const merged = account::merge_payloads(local, remote, base);
    EXPECT_EQ(merged["hosts"], Json::array({ b }));
    // Entry a is gone here and unchanged there, so it is deleted. Entry b is still "pb" here, as
    // in the base, so the remote "pb2" wins.
    EXPECT_EQ(merged["creds"], (Json { { "b", { { "password", "pb2" } } } }));
    // The workspaces are missing here and unchanged there, just like credential a, yet they stay:
    // a preference absent from the local payload means it was not sent. The mode comes from the
    // remote side (ask to agent) and the width from the local one (400 to 500).
    EXPECT_EQ(merged["preferences"], (Json { { "vantrel.savedWorkspaces.v1", "[1]" }, { "vantrel.aiChatMode", "agent" }, { "vantrel.aiPanelWidth", "500" } }));
}

}
