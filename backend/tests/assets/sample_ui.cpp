/*
 * Writes a set of UI files to a fresh temporary folder and bundles it, for tests that need real
 * compressed assets. The contents are the same on every run, so expected digests can be fixed
 * strings.
 */
#include "sample_ui.h"

#include "support/temp_home.h"

#include <fstream>
#include <random>
#include <stdexcept>

namespace vantrel::testing {

namespace {

std::string repeated_module(std::size_t size)
{
    std::string text;
    for (std::size_t i = 0; text.size() < size; ++i)
        text += "export const token" + std::to_string(i % 97) + " = \"keyword\";\n";
    return text;
}

std::string random_bytes(std::size_t size)
{
    // The fixed seed and the standard's exact definition of mt19937 make these bytes repeatable.
    std::mt19937 generator(7);
    std::string bytes(size, '\0');
    for (char& byte : bytes)
        byte = static_cast<char>(generator());
    return bytes;
}

}

UiFiles const& sample_ui_files()
{
    static UiFiles const files {
        { "/index.html", "<!doctype html><html lang=\"en\"><body><div id=\"root\"></div></body></html>\n" },
        { "/assets/index-Cq3x9Lp2.js", "import(\"./editor.worker-Bx81kQz0.js\");\nconsole.log(\"vantrel\");\n" },
        { "/assets/editor.worker-Bx81kQz0.js", repeated_module(3 * 1024 * 1024) },
        { "/assets/index-D5BKtSLa.css", ":root { --bg: #101014; }\n" },
        { "/assets/with space.css", "body { margin: 0; }\n" },
        { "/assets/empty-A1b2C3d4.txt", "" },
        { "/icon.png", random_bytes(64 * 1024) },
        { "/settings.html", "<p>settings</p>\n" },
        { "/docs/index.html", "<p>docs</p>\n" },
    };
    return files;
}

// The members are initialised in their declared order, and bundling needs the files and the folder
// to be ready first.
SampleUi::SampleUi(UiFiles files)
    : m_files(std::move(files))
    , m_folder(make_temp_dir("vantrel-ui"))
    , m_bundle(write_and_bundle(m_folder, m_files))
{
}

SampleUi::~SampleUi()
{
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(m_folder, ignored);
}

assets::AssetBundle SampleUi::write_and_bundle(std::filesystem::path const& folder, UiFiles const& files)
{
    for (auto const& [key, content] : files) {
        // The key's leading slash has to go: appending an absolute path would replace the folder,
        // and "/icon.png" would land in the file system root.
        std::filesystem::path const path = folder / key.substr(1);
        std::filesystem::create_directories(path.parent_path());
        // The temporary stream closes at the end of this statement, so the file is complete before
        // the folder is read.
        std::ofstream(path, std::ios::binary) << content;
    }
    auto bundle = assets::AssetBundle::from_folder(folder);
    if (!bundle)
        throw std::runtime_error(bundle.error());
    return bundle.take();
}

std::vector<std::uint8_t> bytes_of(std::string_view text)
{
    return { text.begin(), text.end() };
}

}
