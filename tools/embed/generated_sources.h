#pragma once

// The sources that put an asset bundle into the executable: a blob of all compressed data, an
// assembler file that includes it into read-only data, and the C++ tables pointing into it.

#include "assets/asset_bundle.h"

#include <filesystem>
#include <string>
#include <vector>

namespace vantrel::embed {

// The compressed data of every asset, concatenated in entry order.
std::vector<std::uint8_t> asset_blob(assets::AssetBundle const& bundle);

// Assembler that places the file blob_path under the blob symbol in .rodata.
std::string blob_assembly(std::filesystem::path const& blob_path);

// C++ that defines embedded_asset_tables() over the blob; blob_size is its length in bytes.
std::string table_source(assets::AssetBundle const& bundle, std::size_t blob_size);

}
