/*
 * Decides which manifests are acceptable and turns version texts into numbers that can be ordered.
 * compare_versions builds a three-number key for each side through version_key and version_piece,
 * which report no errors: a piece that is no number becomes 0. validate_manifest says what is
 * wrong, while read_manifest_file gives nothing for a missing and a malformed file alike.
 */
#include "plugins/plugin_manifest.h"

#include "plugins/plugin_paths.h"
#include "store/file_read.h"
#include "store/json_text.h"

#include <array>
#include <charconv>
#include <cstdint>
#include <limits>

namespace vantrel::plugins {

namespace {

std::int64_t version_piece(std::string_view piece)
{
    bool const negative = !piece.empty() && piece.front() == '-';
    if (!piece.empty() && (piece.front() == '-' || piece.front() == '+'))
        piece.remove_prefix(1);
    // After one optional sign only digits may follow: +7 gives 7, while 3-beta, --1 and an empty
    // piece give 0.
    if (piece.empty() || piece.find_first_not_of("0123456789") != std::string_view::npos)
        return 0;
    std::uint64_t magnitude = 0;
    auto [end, error] = std::from_chars(piece.data(), piece.data() + piece.size(), magnitude);
    if (error != std::errc())
        return 0;
    auto const limit = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    if (magnitude > limit + (negative ? 1 : 0))
        return 0;
    // The lowest value, -9223372036854775808, is returned directly because its magnitude is one
    // more than a positive int64 can hold before negation.
    if (negative)
        return magnitude == limit + 1 ? std::numeric_limits<std::int64_t>::min() : -static_cast<std::int64_t>(magnitude);
    return static_cast<std::int64_t>(magnitude);
}

std::array<std::int64_t, 3> version_key(std::string_view version)
{
    std::array<std::int64_t, 3> key {};
    for (std::size_t position = 0; position < key.size(); ++position) {
        auto dot = version.find('.');
        key[position] = version_piece(version.substr(0, dot));
        if (dot == std::string_view::npos)
            break;
        version.remove_prefix(dot + 1);
    }
    return key;
}

bool non_empty_string(Json const& object, char const* member)
{
    auto it = object.find(member);
    return it != object.end() && it->is_string() && !it->get_ref<std::string const&>().empty();
}

}

Result<ManifestIdentity> validate_manifest(Json const& manifest)
{
    if (!manifest.is_object())
        return fail("manifest.json is missing required fields (id, name, version, main)");
    for (char const* member : { "id", "name", "version", "main" })
        if (!non_empty_string(manifest, member))
            return fail("manifest.json is missing required fields (id, name, version, main)");
    // The loop above has shown these members to be present and strings, which the subscripts and
    // conversions rely on.
    ManifestIdentity identity { manifest["id"].get<std::string>(), manifest["version"].get<std::string>(), manifest["main"].get<std::string>() };
    if (!is_valid_plugin_id(identity.id))
        return fail("Invalid plugin id");
    return identity;
}

VersionOrder compare_versions(std::string_view a, std::string_view b)
{
    auto const left = version_key(a);
    auto const right = version_key(b);
    // Arrays compare from the first position on, so 1.10.0 is greater than 1.9.9. 1.2.0-a and
    // 1.2.0-b are Equal, as their last pieces both count as 0.
    if (left < right)
        return VersionOrder::Less;
    if (right < left)
        return VersionOrder::Greater;
    return VersionOrder::Equal;
}

std::optional<Json> read_manifest_file(std::filesystem::path const& folder)
{
    auto text = store::read_whole_file(folder / "manifest.json");
    if (!text || !text.value())
        return std::nullopt;
    auto json = store::read_json(*text.value());
    if (!json)
        return std::nullopt;
    return json.take();
}

}
