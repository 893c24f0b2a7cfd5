/*
 * Turns the manifest's JSON text into an UpdateManifest, or into an error that names the first
 * field found wrong. text_field() does the type and presence checks for the texts, and TRY passes
 * its failure straight to the caller.
 */
#include "updater/update_manifest.h"

#include "base/json.h"

namespace vantrel::updater {

namespace {

// A null counts as absent. An absent optional field gives an empty string, so callers cannot tell
// it from an empty one.
Result<std::string> text_field(Json const& object, char const* name, bool required)
{
    auto it = object.find(name);
    if (it == object.end() || it->is_null()) {
        if (required)
            return fail(std::string("the manifest has no `") + name + "`");
        return std::string();
    }
    if (!it->is_string())
        return fail(std::string("the manifest's `") + name + "` is not a text");
    return it->get<std::string>();
}

}

Result<UpdateManifest> parse_update_manifest(std::string_view text)
{
    // With exceptions turned off, malformed text gives a discarded value, which the next check
    // catches.
    Json root = Json::parse(text, nullptr, false);
    if (root.is_discarded() || !root.is_object())
        return fail("the manifest is not a JSON object");
    TRY(auto version_text, text_field(root, "version", true));
    auto version = SemanticVersion::parse(version_text);
    if (!version)
        return fail("the manifest's version `" + version_text + "` is not a semantic version");
    UpdateManifest manifest;
    manifest.version = *version;
    TRY(manifest.notes, text_field(root, "notes", false));
    TRY(manifest.pub_date, text_field(root, "pub_date", false));
    auto platforms = root.find("platforms");
    if (platforms == root.end() || !platforms->is_object())
        return fail("the manifest has no `platforms`");
    auto entry = platforms->find(kPlatform);
    if (entry == platforms->end() || !entry->is_object())
        return fail(std::string("the manifest has no package for ") + kPlatform);
    TRY(manifest.url, text_field(*entry, "url", true));
    TRY(manifest.signature, text_field(*entry, "signature", true));
    // Absent or null leaves `size` unset, but a wrong value such as -1, 1.5 or "12" fails the
    // whole manifest.
    if (auto size = entry->find("size"); size != entry->end() && !size->is_null()) {
        if (!size->is_number_unsigned())
            return fail("the manifest's `size` is not a byte count");
        manifest.size = size->get<std::uint64_t>();
    }
    return manifest;
}

}
