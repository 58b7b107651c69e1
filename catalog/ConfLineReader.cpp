#include "catalog/ConfLineReader.h"

#include <fcntl.h>
#include <unistd.h>

namespace velmora {

ConfLineReader::File::File(const std::string& fileName) : fd_(::open(fileName.c_str(), O_RDONLY | O_CLOEXEC))
{
    if (fd_ < 0)
        throw CatalogReadFailure("cannot open " + fileName);
}

ConfLineReader::File::~File() { ::close(fd_); }

// The catalog is read in chunks: a few hundred kilobytes, scanned once.
ConfLineReader::ConfLineReader(const std::string& fileName) : file_(fileName), reader_(file_.Descriptor()) {}

void ConfLineReader::Fail(const char* what) { throw CatalogReadFailure(what); }

}  // namespace velmora
