/*
 * Builds and reads a minimal perfect hash: n distinct strings fill exactly n entries. A string's
 * hash splits into three 32-bit parts; the first picks a bucket, and that bucket's displacement
 * pair combines with the other two to give the entry. The builder walks a fixed sequence of hash
 * keys until one lets each bucket find a pair that hits no entry already taken. Builder and lookup
 * share the same hashing and displacement functions, so changing either one invalidates tables
 * already built.
 */
#include "assets/perfect_hash.h"

#include "assets/siphash.h"

#include <algorithm>
#include <numeric>
#include <optional>
#include <stdexcept>
#include <unordered_set>

namespace vantrel::assets {

namespace {

// About five keys share one displacement pair: small tables, and assignment stays quick.
constexpr std::size_t keys_per_displacement = 5;

struct KeyHashes {
    std::uint32_t g;
    std::uint32_t f1;
    std::uint32_t f2;
};

KeyHashes hash_of(std::string_view key, std::uint64_t hash_key)
{
    // Only the second half of the SipHash key varies. Both halves of h1 and the low half of h2 are
    // used.
    SipHash128 const hash = siphash13_128(0, hash_key, key);
    return {
        static_cast<std::uint32_t>(hash.h1 >> 32),
        static_cast<std::uint32_t>(hash.h1),
        static_cast<std::uint32_t>(hash.h2),
    };
}

std::uint32_t displace(KeyHashes const& hashes, Displacement const& displacement)
{
    // Unsigned 32-bit arithmetic wraps, as the lookup requires.
    return displacement.d2 + hashes.f1 * displacement.d1 + hashes.f2;
}

// Deterministic candidates for the hash key, so a rebuild of the same files gives the same tables.
std::uint64_t next_candidate(std::uint64_t& state)
{
    state += 0x9e3779b97f4a7c15ULL;
    std::uint64_t z = state;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
}

std::optional<PerfectHashLayout> try_hash_key(std::span<std::string const> keys, std::uint64_t hash_key)
{
    std::size_t const entry_count = keys.size();
    // Rounds up, so 5 keys give one bucket and 6 give two. It is at least 1 for a non-empty input,
    // which the modulo below needs.
    std::size_t const bucket_count = (entry_count + keys_per_displacement - 1) / keys_per_displacement;
    auto const table_size = static_cast<std::uint32_t>(entry_count);

    std::vector<KeyHashes> hashes;
    hashes.reserve(entry_count);
    std::vector<std::vector<std::size_t>> buckets(bucket_count);
    for (std::size_t i = 0; i < entry_count; ++i) {
        hashes.push_back(hash_of(keys[i], hash_key));
        buckets[hashes.back().g % bucket_count].push_back(i);
    }

    // Crowded buckets first, while most entries are still free.
    std::vector<std::size_t> bucket_order(bucket_count);
    std::iota(bucket_order.begin(), bucket_order.end(), 0);
    std::stable_sort(bucket_order.begin(), bucket_order.end(),
        [&](std::size_t a, std::size_t b) { return buckets[a].size() > buckets[b].size(); });

    constexpr std::size_t free_entry = static_cast<std::size_t>(-1);
    PerfectHashLayout layout { hash_key, std::vector<Displacement>(bucket_count, Displacement { 0, 0 }),
        std::vector<std::size_t>(entry_count, free_entry) };
    // Marks entries taken by the attempt in progress, so one attempt never needs clearing.
    std::vector<std::uint64_t> taken_in_attempt(entry_count, 0);
    // Incremented before each use, so the first attempt is 1 and never matches the zeros in
    // taken_in_attempt.
    std::uint64_t attempt = 0;

    for (std::size_t bucket : bucket_order) {
        auto const& members = buckets[bucket];
        if (members.empty())
            continue;
        bool placed = false;
        for (std::uint32_t d1 = 0; d1 < table_size && !placed; ++d1) {
            for (std::uint32_t d2 = 0; d2 < table_size && !placed; ++d2) {
                ++attempt;
                Displacement const candidate { d1, d2 };
                placed = std::all_of(members.begin(), members.end(), [&](std::size_t key) {
                    // With 10 entries, f1 = 7, f2 = 4 and the pair (2, 3), the sum is 3 + 14 + 4 =
                    // 21, so the key lands at entry 1.
                    std::uint32_t const index = displace(hashes[key], candidate) % table_size;
                    if (layout.order[index] != free_entry || taken_in_attempt[index] == attempt)
                        return false;
                    taken_in_attempt[index] = attempt;
                    return true;
                });
                if (placed) {
                    layout.displacements[bucket] = candidate;
                    // Entries are claimed only once the whole bucket fits. A failed attempt leaves
                    // behind nothing but marks with its own number, which later attempts ignore.
                    for (std::size_t key : members)
                        layout.order[displace(hashes[key], candidate) % table_size] = key;
                }
            }
        }
        // Two keys of one bucket with equal f1 and f2 collide under every pair, so only another
        // hash key can separate them.
        if (!placed)
            return std::nullopt;
    }
    return layout;
}

}

std::size_t perfect_hash_index(std::string_view key, std::uint64_t hash_key,
    std::span<Displacement const> displacements, std::size_t entry_count)
{
    // The displacements must not be empty, because their count is a divisor. A string outside the
    // built set still gets a valid index, so the caller has to compare the stored key.
    KeyHashes const hashes = hash_of(key, hash_key);
    Displacement const& displacement = displacements[hashes.g % displacements.size()];
    return displace(hashes, displacement) % static_cast<std::uint32_t>(entry_count);
}

PerfectHashLayout build_perfect_hash(std::span<std::string const> keys)
{
    if (keys.empty())
        return {};
    // Equal strings hash alike under every hash key, so a duplicate would keep the loop below
    // running forever.
    std::unordered_set<std::string_view> distinct(keys.begin(), keys.end());
    if (distinct.size() != keys.size())
        throw std::invalid_argument("perfect hash keys must be distinct");

    std::uint64_t candidates = 0;
    while (true) {
        if (auto layout = try_hash_key(keys, next_candidate(candidates)))
            return std::move(*layout);
    }
}

}
