#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

// What every fuzz target shares: a folder of its own for the files the
// readers take by name, and a check that stops the run with a message.
namespace velmora::fuzz {

// A folder made once per process and removed at its end. In memory where
// the machine has /dev/shm: the settings file is flushed to the disk on
// every write, which on a disk would cost most of the run.
inline const std::filesystem::path& WorkFolder()
{
    static const std::filesystem::path folder = [] {
        std::error_code error;
        const std::filesystem::path base = std::filesystem::is_directory("/dev/shm", error)
                                               ? std::filesystem::path("/dev/shm")
                                               : std::filesystem::temp_directory_path();
        std::string pattern = (base / "velmora-fuzz-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            std::abort();
        std::atexit([] {
            std::error_code error;
            std::filesystem::remove_all(WorkFolder(), error);
        });
        return std::filesystem::path(pattern);
    }();
    return folder;
}

// Writes the text as the named file of the work folder; returns its path.
inline std::string WriteWorkFile(const std::string& name, const char* data, std::size_t size)
{
    const std::string path = (WorkFolder() / name).string();
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(data, static_cast<std::streamsize>(size));
    out.close();
    if (!out)
        std::abort();
    return path;
}

inline std::string ReadWorkFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A broken promise: libFuzzer keeps the input that caused it.
[[noreturn]] inline void Fail(const char* what, const std::string& detail = {})
{
    std::fprintf(stderr, "fuzz check failed: %s %s\n", what, detail.c_str());
    std::abort();
}

#define VELMORA_FUZZ_CHECK(condition, detail)                   \
    do {                                                        \
        if (!(condition))                                       \
            ::velmora::fuzz::Fail(#condition, (detail));        \
    } while (false)

}  // namespace velmora::fuzz
