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

}  // namespace velmora
