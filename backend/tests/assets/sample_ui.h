#pragma once

// A small UI build output written to a temporary folder and bundled the way the embed tool does.

#include "assets/asset_bundle.h"

#include <filesystem>
#include <map>
#include <string>

namespace vantrel::testing {

// Asset key to file contents.
using UiFiles = std::map<std::string, std::string>;

// A page, two scripts (one large and very compressible), stylesheets, an incompressible image,
// an empty file, and pages reached only through the ".html" and "/index.html" fall-backs.
UiFiles const& sample_ui_files();

class SampleUi {
public:
    explicit SampleUi(UiFiles files = sample_ui_files());
    ~SampleUi();
    SampleUi(SampleUi const&) = delete;
    SampleUi& operator=(SampleUi const&) = delete;

    UiFiles const& files() const { return m_files; }
    assets::AssetBundle const& bundle() const { return m_bundle; }

private:
    static assets::AssetBundle write_and_bundle(std::filesystem::path const& folder, UiFiles const& files);

    UiFiles m_files;
    std::filesystem::path m_folder;
    assets::AssetBundle m_bundle;
};

std::vector<std::uint8_t> bytes_of(std::string_view text);

}
