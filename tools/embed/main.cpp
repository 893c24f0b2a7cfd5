// vantrel_embed DIST_FOLDER OUTPUT_FOLDER
// Turns the UI's build output into sources that embed it in the executable.

#include "generated_sources.h"

#include <fstream>
#include <iostream>

namespace {

// Tests the stream after close(), because the last buffered bytes are written there. A failed
// open, write or flush ends in the same message and false.
bool write_file(std::filesystem::path const& path, void const* data, std::size_t size)
{
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(static_cast<char const*>(data), static_cast<std::streamsize>(size));
    file.close();
    if (!file) {
        std::cerr << "vantrel_embed: cannot write " << path.string() << "\n";
        return false;
    }
    return true;
}

bool write_text(std::filesystem::path const& path, std::string const& text)
{
    return write_file(path, text.data(), text.size());
}

}

int main(int argc, char** argv)
{
    // Exit code 2 stands for wrong usage, 1 for a step that failed.
    if (argc != 3) {
        std::cerr << "usage: vantrel_embed DIST_FOLDER OUTPUT_FOLDER\n";
        return 2;
    }
    std::filesystem::path const dist = argv[1];
    // Made absolute because the blob's path goes into the assembler source, where a relative one
    // would depend on the folder the assembler runs in.
    std::filesystem::path const output = std::filesystem::absolute(argv[2]);

    auto bundle = vantrel::assets::AssetBundle::from_folder(dist);
    if (!bundle) {
        std::cerr << "vantrel_embed: " << bundle.error() << "\n";
        return 1;
    }
    std::error_code error;
    // A folder that already exists is no error, so the tool can run again over its earlier output.
    std::filesystem::create_directories(output, error);
    if (error) {
        std::cerr << "vantrel_embed: cannot create " << output.string() << ": " << error.message() << "\n";
        return 1;
    }

    auto const blob = vantrel::embed::asset_blob(bundle.value());
    std::filesystem::path const blob_path = output / "embedded_assets.bin";
    // Stops at the first file that fails, which write_file has already reported. The tables get
    // the size of this very blob, so the three files belong together.
    if (!write_file(blob_path, blob.data(), blob.size())
        || !write_text(output / "embedded_assets.S", vantrel::embed::blob_assembly(blob_path))
        || !write_text(output / "embedded_asset_tables.cpp", vantrel::embed::table_source(bundle.value(), blob.size())))
        return 1;

    std::size_t plain_size = 0;
    for (auto const& asset : bundle.value().assets())
        plain_size += asset.plain_size;
    std::cout << "vantrel_embed: " << bundle.value().assets().size() << " files, " << plain_size << " bytes, "
              << blob.size() << " bytes compressed, " << bundle.value().script_digests().size() << " script digests\n";
    return 0;
}
