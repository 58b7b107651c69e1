#include "tests/support/ProgramFolder.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace velmora::testing {

namespace fs = std::filesystem;

std::string SimToolPath() { return VELMORA_SIM_BINARY; }
std::string DemoConfPath() { return VELMORA_DEMO_CONF; }

ProgramFolder::ProgramFolder(const std::string& conf, bool withTool)
{
    std::string pattern = (fs::temp_directory_path() / "velmora-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("cannot create a temporary folder");
    path_ = pattern;
    previous_ = fs::current_path();
    if (conf.empty())
        fs::copy_file(DemoConfPath(), path_ / "avrdude.conf");
    else
        WriteFile("avrdude.conf", conf);
    if (withTool)
        fs::copy_file(SimToolPath(), path_ / "avrdude.exe");
    fs::current_path(path_);
}

ProgramFolder::~ProgramFolder()
{
    std::error_code ignored;
    fs::current_path(previous_, ignored);
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(path_, ignored);
}

void ProgramFolder::WriteFile(const std::string& name, const std::string& text) const
{
    std::ofstream out(path_ / name, std::ios::binary | std::ios::trunc);
    out << text;
}

std::string ProgramFolder::ReadFile(const std::string& name) const
{
    std::ifstream in(path_ / name, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool ProgramFolder::Exists(const std::string& name) const { return fs::exists(path_ / name); }

}  // namespace velmora::testing
