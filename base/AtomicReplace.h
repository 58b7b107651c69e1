#pragma once

#include <string>
#include <string_view>

namespace velmora {

// Gives the file at path the text, so that a full disk or any other failure
// leaves the old file as it was and never half written: the text goes to a
// new file in the same folder, is flushed to the disk, and only then renamed
// over the old one. The new file takes the old one's permissions (and owner,
// where allowed). A symbolic link is followed to its target, so the link
// stays a link and the file it points at gets the text (a link that points
// nowhere yet creates its target). Something that is not a regular file (a
// device) has no old text to lose and is written in place; a folder is
// refused. The folder must be writable. False when the text is not saved.
bool ReplaceFileAtomically(const std::string& path, std::string_view text);

// Creates a new file at path with the text the same way (a temporary file in
// the same folder, flushed to the disk, then given the name), so the name
// never stands for half a file. Never over anything: when path names an
// entry of any kind, a symbolic link that points nowhere included, nothing
// is written and the result is EEXIST; no link is followed. 0 once the file
// is there, else the errno value of the step that failed.
[[nodiscard]] int CreateFileAtomically(const std::string& path, std::string_view text);

}  // namespace velmora
