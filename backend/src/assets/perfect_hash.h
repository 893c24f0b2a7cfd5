#pragma once

// A compile-time perfect-hash map: one hash, one displacement, one key comparison per lookup.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel::assets {

struct Displacement {
    std::uint32_t d1;
    std::uint32_t d2;
};

// The entry index a key maps to in a table of entry_count (> 0) entries.
std::size_t perfect_hash_index(std::string_view key, std::uint64_t hash_key,
    std::span<Displacement const> displacements, std::size_t entry_count);

// A static table whose Entry type has a `key` member viewable as a string.
template<typename Entry>
struct PerfectHashMap {
    std::uint64_t hash_key {};
    std::span<Displacement const> displacements;
    std::span<Entry const> entries;

    Entry const* find(std::string_view key) const
    {
        if (entries.empty())
            return nullptr;
        Entry const& entry = entries[perfect_hash_index(key, hash_key, displacements, entries.size())];
        return std::string_view(entry.key) == key ? &entry : nullptr;
    }
};

struct PerfectHashLayout {
    std::uint64_t hash_key {};
    std::vector<Displacement> displacements;
    // order[i] is the position in the input of the key that belongs at entry i.
    std::vector<std::size_t> order;
};

// Finds a hash key and displacements that give every key its own entry. The keys must be
// distinct (std::invalid_argument otherwise). The result depends only on the keys and their order.
PerfectHashLayout build_perfect_hash(std::span<std::string const> keys);

}
