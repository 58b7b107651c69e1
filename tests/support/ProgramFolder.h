#pragma once

#include <filesystem>
#include <string>

namespace velmora::testing {

// A temporary program folder: the stand-in tool as "avrdude.exe", an
// "avrdude.conf" and optionally an "avrdude-sim.ini". While it lives it is the
// current directory, as Velmora's program folder is at run time; the previous
// directory comes back and the folder is removed when it goes.
class ProgramFolder {
public:
    // conf: the text of avrdude.conf; empty means the demo catalog of the project.
    explicit ProgramFolder(const std::string& conf = {}, bool withTool = true);
    ~ProgramFolder();
    ProgramFolder(const ProgramFolder&) = delete;
    ProgramFolder& operator=(const ProgramFolder&) = delete;

    [[nodiscard]] const std::filesystem::path& Path() const { return path_; }
    // The folder with a trailing separator, as ProgramFolder is kept by the main window.
    [[nodiscard]] std::string WithSeparator() const { return path_.string() + "/"; }

    void WriteFile(const std::string& name, const std::string& text) const;
    [[nodiscard]] std::string ReadFile(const std::string& name) const;
    [[nodiscard]] bool Exists(const std::string& name) const;

    // The board of the stand-in tool (avrdude-sim.ini).
    void WriteSimSettings(const std::string& ini) const { WriteFile("avrdude-sim.ini", ini); }

private:
    std::filesystem::path path_;
    std::filesystem::path previous_;
};

// The stand-in tool's binary and the demo catalog, as built.
[[nodiscard]] std::string SimToolPath();
[[nodiscard]] std::string DemoConfPath();

}  // namespace velmora::testing
